// Windows' own rules for the paths the tools are given, in one place for
// the input and the output side: the names that are devices wherever they
// stand, the form in which a long path reaches the system, the kind of
// what a handle is open on, and the folder a program runs from.
#ifndef QEV_WINDOWSPATH_H
#define QEV_WINDOWSPATH_H

#include <string>

#include "filekind.h"

// Whether the last part of path is one of the names Windows takes for a
// device in any folder (CON, PRN, AUX, NUL, COM1..COM9, LPT1..LPT9, CONIN$,
// CONOUT$), in any case, with any extension, and after the trailing spaces
// and dots Windows strips. A path in the \\?\ form names what it says.
bool IsDeviceName(const char *path);

// path (UTF-8) as the system is handed it: UTF-16, and a long path made
// whole in the \\?\ form, which takes any length. false (errno EILSEQ) when
// path is not valid UTF-8.
bool SystemPath(const char *path, std::wstring *wide);

// The length of the root path starts with: "C:" or "C:\", "\", "\\server\share\",
// "\\?\C:\", "\\?\UNC\server\share\"; 0 for a relative path.
size_t RootLength(const std::string &path);

// The user's temporary folder, where the system looks for it (TMP, else
// TEMP, else USERPROFILE, else the Windows folder), made whole, without a
// separator at its end. *shown is what the variable holds, and which it is,
// for messages: "NUL (TMP)". Returns "", with *why set, when it is not
// valid Unicode or is a device's name.
std::string UserTempFolder(std::string *shown, std::string *why);

// The folder the running program's file is in (UTF-8), without a separator
// at its end; "" when the system cannot say it in Unicode.
std::string ProgramFolder(void);

// The kind of what handle (a HANDLE) is open on.
FileKind KindOfHandle(void *handle);

#endif
