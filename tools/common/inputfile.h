// Input files someone hands the tools: opened without blocking and taken
// only when they are regular files, so that a FIFO with no writer, a device
// or a folder is refused at once, by its kind, rather than holding a program
// in open() or feeding it endless bytes.
#ifndef QEV_INPUTFILE_H
#define QEV_INPUTFILE_H

#include <sys/types.h>

#include <cstdio>
#include <string>

#include "filekind.h"

// The kind of file a mode is; POSIX systems only (Windows tells a handle's
// kind, windowspath.h).
FileKind KindOfMode(mode_t mode);

// Opens path for reading. Returns the open file, or NULL with *why saying
// why, errno set: the system's reason, or "it is a FIFO, not a regular
// file". On Windows a device's name (CON, NUL, COM1, with any extension) is
// refused as the device it names, whatever is on the disk.
FILE *OpenInputFile(const char *path, std::string *why);

#endif
