// A height map written as a PCX file, whole or not at all (outfile.h).
#ifndef QEV_PCXFILE_H
#define QEV_PCXFILE_H

#include <cstdint>

// Writes the picture to path through a temporary file beside it, so that a
// failed write leaves no partial file. Returns 1 on success, 0 on failure.
int WritePcxFile(const char *path, const uint8_t *pixels, int width, int height);

#endif
