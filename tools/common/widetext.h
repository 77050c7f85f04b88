// UTF-8, the tools' text, and UTF-16, Windows' own: the names the tools are
// given and pass to the system, converted exactly or refused, both ways, so
// that no name ever becomes another.
#ifndef QEV_WIDETEXT_H
#define QEV_WIDETEXT_H

#include <string>

// text as UTF-16; false (errno EILSEQ) when it is not valid UTF-8.
bool Utf8ToWide(const char *text, std::wstring *wide);

// wide as UTF-8; empty (errno EILSEQ) when it is not valid UTF-16, as with a
// lone surrogate, which no UTF-8 can hold.
std::string WideToUtf8(const wchar_t *wide);

#endif
