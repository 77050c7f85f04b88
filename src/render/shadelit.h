// Helpers the fast kernels share: one pixel shaded through the quadrant of
// lit colours, where a row of tiles starts, and the clearing of black pixels.
#ifndef QEV_SHADELIT_H
#define QEV_SHADELIT_H

#include <cstring>

#include "fastshade.h"

static inline uint32_t ShadeLitPixel(const uint32_t *row, int x, int width, int nxBase, int nyBase,
                                     const uint32_t *lit)
{
    int nx = (int)(row[x + 1] >> 16) - (int)(row[x - 1] >> 16) + nxBase;
    int ny = (int)(row[x + width] >> 16) - (int)(row[x - width] >> 16) + nyBase;
    uint32_t v = row[x];
    if (nx <= -128 || nx >= 128 || ny <= -128 || ny >= 128 || v == HEIGHT_ENTRY_PEAK)
        return 0;
    uint32_t c = lit[(ny < 0 ? -ny : ny) * LIT_QUADRANT + (nx < 0 ? -nx : nx)];
    return v == HEIGHT_ENTRY_GROUND ? SwapRedBlue(c) : c;
}

// Whether interior row y is the first of its row of tiles, where a kernel
// finds the runs the following rows share.
static inline bool StartsTileRow(int y)
{
    return y == 1 || y % TILE_HEIGHT == 0;
}

// Clears the interior pixels of one row outside its runs.
static inline void ClearOutsideRuns(const LitRuns *runs, int width, uint32_t *out)
{
    int from = 1;
    for (int i = 0; i < runs->count; i++) {
        std::memset(out + from, 0, (size_t)(runs->first[i] - from) * sizeof(uint32_t));
        from = runs->last[i] + 1;
    }
    if (width - 1 > from)
        std::memset(out + from, 0, (size_t)(width - 1 - from) * sizeof(uint32_t));
}

#endif
