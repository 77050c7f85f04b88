// A height map written as a file, whole or not at all (outfile.h): the
// demo's PCX, or a grey PNG of the heights to look at.
#ifndef QEV_HEIGHTFILE_H
#define QEV_HEIGHTFILE_H

#include <cstdint>

#include "outfile.h"

// Writes the picture to path through a temporary file beside it, so that a
// failed write leaves no partial file; from check, when path was checked
// (OpenOutputFile). Returns 1 on success, 0 on failure.
int WritePcxFile(const char *path, const uint8_t *pixels, int width, int height,
                 OutputCheck *check = NULL);

// The same heights as an 8-bit grey PNG; as WritePcxFile.
int WriteHeightsPngFile(const char *path, const uint8_t *heights, int width, int height,
                        OutputCheck *check = NULL);

#endif
