// Names as messages show them (see shownname.h).
#include "shownname.h"

// The letter C gives a control character, or 0.
static char EscapeLetter(unsigned char c)
{
    switch (c) {
    case '\a':
        return 'a';
    case '\b':
        return 'b';
    case '\t':
        return 't';
    case '\n':
        return 'n';
    case '\v':
        return 'v';
    case '\f':
        return 'f';
    case '\r':
        return 'r';
    // 0 also stands for NUL itself, which has no letter here and so comes out as \000.
    default:
        return 0;
    }
}

// Three digits, padded with zeros, so that a digit following in the name is not taken for part of
// the escape: 0x1B gives \033.
static void AppendOctal(std::string *shown, unsigned char c)
{
    shown->push_back('\\');
    shown->push_back((char)('0' + (c >> 6)));
    shown->push_back((char)('0' + ((c >> 3) & 7)));
    shown->push_back((char)('0' + (c & 7)));
}

std::string ShownName(const std::string &text)
{
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char c = (unsigned char)text[i];
        // U+0080 to U+009F, which a terminal may take as controls.
        bool c1 = c == 0xC2 && i + 1 < text.size() && (unsigned char)text[i + 1] >= 0x80 &&
                  (unsigned char)text[i + 1] <= 0x9F;
        if (c1) {
            AppendOctal(&shown, c);
            // The step of i takes the second byte along with the first, so the loop does not show
            // it again: U+009B, bytes C2 9B, gives \302\233.
            AppendOctal(&shown, (unsigned char)text[++i]);
        } else if (char letter = EscapeLetter(c)) {
            shown.push_back('\\');
            shown.push_back(letter);
        } else if (c < 0x20 || c == 0x7F) {
            AppendOctal(&shown, c);
        } else {
            // Bytes from 0x80 up that form no C1 control pass unchanged, which keeps other UTF-8
            // letters readable.
            shown.push_back((char)c);
        }
    }
    return shown;
}
