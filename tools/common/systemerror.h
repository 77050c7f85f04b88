// Windows' reasons for a failed call said as the tools say every system
// error, on every system: as errno values, worded by strerror, so that a
// program words each reason one way, whichever call failed.
#ifndef QEV_SYSTEMERROR_H
#define QEV_SYSTEMERROR_H

#include <string>

// The errno value nearest GetLastError()'s error; EIO for one it has none
// for.
int ErrnoForError(unsigned long error);

// GetLastError()'s error in the words of its errno value, with its own
// number where that is EIO.
std::string SystemErrorText(unsigned long error);

#endif
