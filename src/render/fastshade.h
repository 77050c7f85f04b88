// The fast shading pass's make-up: what it derives at start-up and the
// kernels that read it. The renderer's interface is render.h.
#ifndef QEV_FASTSHADE_H
#define QEV_FASTSHADE_H

#include <cstdint>

#include "render.h"

// The kernels: the 128-bit one and the lookup one, in SSE2's intrinsics, on
// every target (x86 itself; WebAssembly SIMD through Emscripten's SSE2
// headers, -msimd128 -msse2; arm64, whose NEON every processor has, through
// SIMDe's), the target's own few instructions in the simd128.h the build
// picks; and on x86 the AVX2 (with FMA) and AVX-512 (F and BW) ones, which
// another target's build replaces by null files (shadeavx2_none.cpp,
// shadeavx512_none.cpp) that hand over to the 128-bit kernel.

// The light map depends only on the squared offset and the red ramp is the
// blue ramp with red and blue swapped, so one quadrant of blue colours,
// indexed |ny| * 128 + |nx|, stands for the light map and both ramps (the
// lookup kernel looks colours up in it; the 128-bit, AVX2 and AVX-512
// kernels compute them, and are used only where that gives the quadrant's
// colours). From the height map:
// per pixel the light position at which its offset would be zero, (x + dx,
// y + dy) in the low and high halves of one word, with PEAK_SLOPE + x for the
// first where the entry is a peak, so that a kernel reads one word a pixel
// instead of five and takes the light from it to have the offset; and per
// tile of TILE_WIDTH x TILE_HEIGHT pixels the box those positions span (peaks
// left out), which bounds where any pixel can be lit: a tile whose box lies
// more than 127 from the light on either axis is black whatever the heights,
// so a rough patch costs only in its own tiles.
const int LIT_QUADRANT = 128;
// A slope is the difference of two 8-bit heights.
const int MAX_SLOPE = (int)(HEIGHT_ENTRY_PEAK >> 16);
const int PEAK_SLOPE = 0x4000;  // out of range whatever the pixel's offset
const int TILE_WIDTH = 32;
const int TILE_HEIGHT = 8;
const int TILE_COLUMNS = (FRAME_WIDTH + TILE_WIDTH - 1) / TILE_WIDTH;
const int TILE_ROWS = (FRAME_HEIGHT + TILE_HEIGHT - 1) / TILE_HEIGHT;
const int SHADE_SCALAR = 0;
const int SHADE_128 = 1;  // the 128-bit kernel, else the lookup one
const int SHADE_AVX2 = 2;
const int SHADE_AVX512 = 3;
struct FastShade {
    int level;          // one of SHADE_*: the widest kernel this processor and these tables allow
    bool swappedRamps;  // the blue ramp's blue channel is in byte 2 (see ComputesColoursAvx2)
    // Level SHADE_128 computes its colours (ComputesColours128); else, and
    // for a map without slopes, it looks them up (ShadeFrameLookup).
    bool computes128;
    uint32_t lit[LIT_QUADRANT * LIT_QUADRANT];
    const uint32_t *slopeMap;  // the map the fields below describe; NULL until PrepareSlopes
    int slopeRows;             // and its size
    int slopeColumns;
    // Each tile's box of lit centres, tiles row-major by TILE_COLUMNS; left
    // above right where the tile has none.
    int tileLeft[TILE_ROWS * TILE_COLUMNS];
    int tileRight[TILE_ROWS * TILE_COLUMNS];
    int tileTop[TILE_ROWS * TILE_COLUMNS];
    int tileBottom[TILE_ROWS * TILE_COLUMNS];
    uint32_t litCentres[FRAME_WIDTH * FRAME_HEIGHT];
    // Per pixel 0xFF where the entry is ground (its colour from the red
    // ramp), else 0: the 128-bit kernel reads this byte, not the entry's word.
    uint8_t groundMask[FRAME_WIDTH * FRAME_HEIGHT];
};

// The columns of one row of tiles where any pixel may be lit: runs of
// columns first[i]..last[i], in order, within the interior columns and with
// at least TILE_WIDTH columns between two; every other interior pixel of
// those rows is black.
struct LitRuns {
    int count;
    int first[TILE_COLUMNS];
    int last[TILE_COLUMNS];
};

// Whether fast holds the slopes of this very map.
static inline bool HasSlopes(const FastShade *fast, const uint32_t *heightMap, int width,
                             int height)
{
    return fast->slopeMap == heightMap && fast->slopeRows == height && fast->slopeColumns == width;
}

// The widest kernel the processor runs.
int DetectShadeLevel(void);
// Whether this processor has the instructions of the AVX2 (AVX-512) kernel;
// false where the build has none.
bool ProcessorRunsAvx2(void);
bool ProcessorRunsAvx512(void);

// Whether the 128-bit (AVX2, AVX-512) kernel's arithmetic gives the colours
// of fast->lit, with the ramps' channels in either byte order; records the
// order that does.
bool ComputesColours128(FastShade *fast);
bool ComputesColoursAvx2(FastShade *fast);
bool ComputesColoursAvx512(FastShade *fast);

// The runs of row y's row of tiles, which all its rows share, for a light at
// (lightX, lightY): from the tiles where fast holds this map's slopes, else
// from the steepest slope any map can have.
// Every pixel of a run has its lit centre within 127 + 2 * MAX_SLOPE +
// TILE_WIDTH (+ PEAK_SLOPE for a peak) of the light on each axis, whatever
// the light's position: the centre of some pixel of its tile is within 127,
// and each centre within MAX_SLOPE of its pixel.
void FindLitRuns(const FastShade *fast, const uint32_t *heightMap, int y, int width, int height,
                 int lightX, int lightY, LitRuns *runs);

// The fast kernels, with what PrepareFastShade and PrepareSlopes derived.
// ShadeFrame128 runs the 128-bit kernel where fast allows it, else
// ShadeFrameLookup.
void ShadeFrameLookup(const uint32_t *heightMap, int width, int height, int lightX, int lightY,
                      const FastShade *fast, uint32_t *pixels);
void ShadeFrame128(const uint32_t *heightMap, int width, int height, int lightX, int lightY,
                   const FastShade *fast, uint32_t *pixels);
void ShadeFrameAvx2(const uint32_t *heightMap, int width, int height, int lightX, int lightY,
                    const FastShade *fast, uint32_t *pixels);
void ShadeFrameAvx512(const uint32_t *heightMap, int width, int height, int lightX, int lightY,
                      const FastShade *fast, uint32_t *pixels);

#endif
