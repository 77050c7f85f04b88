// Input files someone hands the tools: opened without blocking and taken
// only when they are regular files, so that a FIFO with no writer, a device
// or a folder is refused at once, by its kind, rather than holding a program
// in open() or feeding it endless bytes.
#ifndef QEV_INPUTFILE_H
#define QEV_INPUTFILE_H

#include <sys/types.h>

#include <cstdio>
#include <string>

// The kind of file a mode is, for a message: "a FIFO", "a character
// device", "a folder", ...
const char *KindOfFile(mode_t mode);

// Opens path for reading. Returns the open file, or NULL with *why saying
// why: the system's reason, or "it is a FIFO, not a regular file".
FILE *OpenInputFile(const char *path, std::string *why);

#endif
