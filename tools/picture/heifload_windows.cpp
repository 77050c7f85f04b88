// libheif.dll and its decoders' DLLs loaded from the program's own folder by
// their full paths (see heifload.h). The program imports libheif through a
// delay-load library: the loader's own search, a path split at each ';',
// fails in a folder whose name holds one, and a program that imported the
// DLL outright would not start there. Loaded first, the decoders' DLLs are
// then what libheif.dll's imports name, and libheif.dll what the delay-load
// helper finds.
#include <windows.h>

#include "greyimage.h"
#include "heifload.h"

static const wchar_t *const HEIF_DLLS[] = {L"libde265.dll", L"libdav1d.dll", L"libheif.dll"};
static const char *const HEIF_DLL_NAMES[] = {"libde265.dll", "libdav1d.dll", "libheif.dll"};
static const DWORD LONGEST_PATH = 32768;

int LoadHeifLibrary(char *why)
{
    static bool loaded = false;
    if (loaded)
        return 1;
    static wchar_t path[LONGEST_PATH];
    DWORD length = GetModuleFileNameW(NULL, path, LONGEST_PATH);
    wchar_t *slash = length > 0 && length < LONGEST_PATH ? wcsrchr(path, L'\\') : NULL;
    if (!slash)
        return Refuse(why, "the program's own folder is not known (Windows error %lu)",
                      (unsigned long)GetLastError());
    for (size_t i = 0; i < sizeof HEIF_DLLS / sizeof *HEIF_DLLS; i++) {
        size_t room = LONGEST_PATH - (size_t)(slash + 1 - path);
        if (wcslen(HEIF_DLLS[i]) >= room)
            return Refuse(why, "the program's folder's name is too long for %s", HEIF_DLL_NAMES[i]);
        wcscpy(slash + 1, HEIF_DLLS[i]);
        if (!LoadLibraryExW(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH))
            return Refuse(why,
                          "%s, which reads HEIC and AVIF, cannot be loaded from beside the "
                          "program (Windows error %lu)",
                          HEIF_DLL_NAMES[i], (unsigned long)GetLastError());
    }
    loaded = true;
    return 1;
}
