// Names, and any text a user handed over, as messages show them: a name may
// hold any byte but '/' and NUL, and a newline or a terminal's control
// sequence in one would cut a message or forge another.
#ifndef QEV_SHOWNNAME_H
#define QEV_SHOWNNAME_H

#include <string>

// text with its control characters escaped as ls -b shows them: \n, \t, \r,
// \a, \b, \f and \v by their letters, any other (and DEL, and UTF-8's C1
// controls, byte by byte) as a backslash and three octal digits. A
// backslash stays as it is: Windows' paths are made of them.
std::string ShownName(const std::string &text);

#endif
