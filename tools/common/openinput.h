// Opening a file someone names to the tools, for reading: the name is UTF-8
// text as the command line gave it, passed on in the system's own terms.
#ifndef QEV_OPENINPUT_H
#define QEV_OPENINPUT_H

#include <cstdio>

// Opens path for reading in binary mode; NULL with errno set when it cannot.
FILE *OpenInputFile(const char *path);

#endif
