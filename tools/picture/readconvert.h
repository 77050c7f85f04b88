// A picture file to the demo's heights: decoded by its format's reader, then
// converted, the one way the tool, the Windows launcher and the page do it.
#ifndef QEV_READCONVERT_H
#define QEV_READCONVERT_H

#include <cstdint>
#include <cstdio>

#include "heightconvert.h"

// The heights (FRAME_WIDTH x FRAME_HEIGHT) of the picture in file, read from
// its start and converted with options into heights. Returns 1, or 0 with
// why (WHY_SIZE bytes) saying what stands in the way.
int ReadAndConvert(FILE *file, const ConvertOptions *options, uint8_t *heights, char *why);

#endif
