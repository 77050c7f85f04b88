// UTF-8 and UTF-16 text on Windows (see widetext.h).
#include "widetext.h"

#include <windows.h>

#include <cerrno>

// Each direction converts twice: a first call without a buffer checks the text and measures it, a
// second fills a string of that size. The length -1 makes n count the terminator, which the last
// resize drops.
bool Utf8ToWide(const char *text, std::wstring *wide)
{
    wide->clear();
    if (!*text)
        return true;
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, NULL, 0);
    if (n <= 0) {
        errno = EILSEQ;
        return false;
    }
    wide->resize((size_t)n);
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, &(*wide)[0], n);
    wide->resize((size_t)n - 1);
    return true;
}

std::string WideToUtf8(const wchar_t *wide)
{
    int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, NULL, 0, NULL, NULL);
    // Empty input gives n = 1, so it returns empty too, but without EILSEQ.
    if (n <= 0) {
        errno = EILSEQ;
        return std::string();
    }
    std::string text((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, &text[0], n, NULL, NULL);
    text.resize((size_t)n - 1);
    return text;
}
