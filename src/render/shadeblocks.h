// What the kernels that shade sixteen pixels a step share: blocks of one
// cache line, how far a run is widened to start on one, and the bound on the
// offsets that widening keeps. The x86 kernels' clearing of black runs is in
// clearavx2.h.
#ifndef QEV_SHADEBLOCKS_H
#define QEV_SHADEBLOCKS_H

#include <cstdint>

#include "fastshade.h"

// A block is sixteen pixels, one 64-byte cache line of colour words; a run
// starts up to RUN_WIDENING pixels early so that its blocks are aligned.
const int BLOCK_PIXELS = 16;
const int RUN_WIDENING = BLOCK_PIXELS - 1;
// How far from the light a centre of a pixel a kernel shades can be, on
// either axis: FindLitRuns's bound plus the widening. The kernels hold the
// offsets in 16-bit halves (the halves wrap alike).
const int FURTHEST_CENTRE = LIT_QUADRANT - 1 + 2 * MAX_SLOPE + TILE_WIDTH + RUN_WIDENING;
static_assert(FURTHEST_CENTRE + PEAK_SLOPE <= 0x7FFF, "an offset must fit a 16-bit half");
static_assert(2 * (FURTHEST_CENTRE + PEAK_SLOPE) <= 0x10000 - 256,
              "an unlit half must stay 256 or more in magnitude when doubled (LightValue8)");

// The pixels from the last 64-byte boundary (a cache line) to `at`.
static inline int Misalignment(const uint32_t *at)
{
    return (int)(((uintptr_t)at & 63) / sizeof(uint32_t));
}

// The pixels run i of a row is shaded over: from up to 15 pixels early, so
// that its blocks of sixteen are whole cache lines, but after `done`, the
// last pixel shaded before it; to up to 15 late, so that they are whole
// blocks, where the row allows (those pixels are black and shade as black,
// and a whole block stores whole lines where an overlapping last block
// would store across two). The gaps between runs are wider than those 30
// pixels.
static inline void WidenRun(const LitRuns *runs, int i, int done, int width, const uint32_t *out,
                            int *first, int *last)
{
    int from = runs->first[i] - Misalignment(out + runs->first[i]);
    from = from > done + 1 ? from : done + 1;
    int whole = from + BLOCK_PIXELS * ((runs->last[i] - from + BLOCK_PIXELS) / BLOCK_PIXELS) - 1;
    *first = from;
    *last = whole < width - 2 ? whole : width - 2;
}

#endif
