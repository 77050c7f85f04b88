// Input files on Windows: the UTF-8 name is opened by its UTF-16 form, so
// that any name Windows can hold opens, whatever the ANSI code page.
#include <cerrno>
#include <string>

#include "openinput.h"
#include "widetext.h"

FILE *OpenInputFile(const char *path)
{
    std::wstring wide;
    if (!Utf8ToWide(path, &wide))
        return NULL;
    return _wfopen(wide.c_str(), L"rb");
}
