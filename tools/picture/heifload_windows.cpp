// libheif.dll and its decoders' DLLs loaded from the program's own folder by
// their full paths (see heifload.h). The program imports libheif through a
// delay-load library: the loader's own search, a path split at each ';',
// fails in a folder whose name holds one, and a program that imported the
// DLL outright would not start there. Loaded first, the decoders' DLLs are
// then what libheif.dll's imports name, and libheif.dll what the delay-load
// helper finds.
#include <windows.h>

#include <string>

#include "greyimage.h"
#include "heifload.h"
#include "widetext.h"
#include "windowspath.h"

static const char *const HEIF_DLLS[] = {"libde265.dll", "libdav1d.dll", "libheif.dll"};

int LoadHeifLibrary(char *why)
{
    static bool loaded = false;
    if (loaded)
        return 1;
    std::string folder = ProgramFolder();
    if (folder.empty())
        return Refuse(why, "the program's own folder is not known, where libheif.dll is");
    for (const char *dll : HEIF_DLLS) {
        std::wstring path;
        if (!Utf8ToWide((folder + "\\" + dll).c_str(), &path) ||
            !LoadLibraryExW(path.c_str(), NULL, LOAD_WITH_ALTERED_SEARCH_PATH))
            return Refuse(why,
                          "%s, which reads HEIC and AVIF, cannot be loaded from beside the "
                          "program (Windows error %lu)",
                          dll, (unsigned long)GetLastError());
    }
    loaded = true;
    return 1;
}
