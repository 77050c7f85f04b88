// Windows' reasons for a failed call said as the tools say them elsewhere:
// as errno values, whose texts the messages carry.
#ifndef QEV_SYSTEMERROR_H
#define QEV_SYSTEMERROR_H

// The errno value nearest GetLastError()'s error; EIO for one it has none
// for.
int ErrnoForError(unsigned long error);

#endif
