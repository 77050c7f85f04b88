// Names for temporary files and folders that another user cannot guess:
// random letters and digits from the system's generator, as mkstemp's are.
#ifndef QEV_TEMPNAME_H
#define QEV_TEMPNAME_H

#include <cstddef>

// The longest name of a file in a folder, in bytes: Linux's NAME_MAX, and
// the 255 UTF-16 units Windows takes, which this never exceeds in ASCII.
const size_t FILE_NAME_MAX = 255;
// What a temporary file beside an output file is named from: hidden, and
// the project's.
const char *const TEMP_PREFIX = ".qev-";
// How many random characters a name ends with.
const size_t TEMP_NAME_RANDOM = 12;
// A retry takes another random name; this many in a row taken is a fault.
const int TEMP_NAME_ATTEMPTS = 100;

// Writes prefix followed by TEMP_NAME_RANDOM random characters into name
// (size bytes). Returns 1, or 0 with errno set: ENAMETOOLONG when it does
// not fit, or the system's reason when its generator gives nothing. A name
// is never made from anything weaker.
int MakeTempName(const char *prefix, char *name, size_t size);

// count bytes from the system's generator (randombytes.cpp,
// randombytes_windows.cpp). Returns 1, or 0 with errno set.
int RandomBytes(unsigned char *bytes, size_t count);

#endif
