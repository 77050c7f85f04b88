// Names for temporary files and folders that another user cannot guess:
// random letters and digits from the kernel's generator, as mkstemp's are.
#ifndef QEV_TEMPNAME_H
#define QEV_TEMPNAME_H

#include <cstddef>

// How many random characters a name ends with.
const size_t TEMP_NAME_RANDOM = 12;
// A retry takes another random name; this many in a row taken is a fault.
const int TEMP_NAME_ATTEMPTS = 100;

// Writes prefix followed by TEMP_NAME_RANDOM random characters into name
// (size bytes). Returns 0 when it does not fit.
int MakeTempName(const char *prefix, char *name, size_t size);

#endif
