// Bump renderer: colour packing, the light map and colour ramps, the light's
// path and the per-pixel shading pass that fills one frame.
#ifndef QEV_RENDER_H
#define QEV_RENDER_H

#include <cstdint>

#include "heightmap/heightentry.h"

// The frame and the height map share this size; it is fixed at build time.
const int FRAME_WIDTH = 800;
const int FRAME_HEIGHT = 600;

// The light map is indexed by a light offset plus 128 on each axis.
const int LIGHT_MAP_SIZE = 256;
const int LIGHT_MAP_CENTRE = 128;
// The light falls from 255 at the centre to 0 at entry (0, 0), this squared
// distance away.
const int LIGHT_MAP_CORNER_SQUARED = 2 * LIGHT_MAP_CENTRE * LIGHT_MAP_CENTRE;
const int RAMP_SIZE = 256;

// The light's animation state, all in single precision: the frames are
// defined by float rounding of the angle and the breathing scales.
struct LightPath {
    float angle;
    float scaleX;
    float scaleY;
    float stepX;
    float stepY;
};

// Colour word 0x00RRGGBB; channels 0..255, neither masked nor clamped.
uint32_t RgbToInt(int r, int g, int b);

// Colour word with red and blue exchanged: the red ramp from the blue one.
static inline uint32_t SwapRedBlue(uint32_t c)
{
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// lightMap: LIGHT_MAP_SIZE * LIGHT_MAP_SIZE entries, row-major.
void BuildLightMap(int *lightMap);
// blueRamp, redRamp: RAMP_SIZE colour words each.
void BuildRamps(uint32_t *blueRamp, uint32_t *redRamp);
// Swaps the red and blue channels of every ramp entry, for a display that
// holds red in the low byte; the red ramp stays the blue one with the two
// channels swapped.
void SwapRampChannels(uint32_t *blueRamp, uint32_t *redRamp);

// The path before its first step: angle 0, scales 1.2 and 0.8, steps +0.002.
void InitLightPath(LightPath *path);
// One step along the ellipse; writes the light position for that step. The
// Windows build feeds the cosine the unrounded double angle sum, the Linux
// build the stored float, each by the file it links (lightpath_exactsum.cpp,
// lightpath_storedangle.cpp); AdvanceLightWith lets both be exercised
// anywhere.
void AdvanceLight(LightPath *path, int width, int height, int *lightX, int *lightY);
void AdvanceLightWith(LightPath *path, int width, int height, int *lightX, int *lightY,
                      bool cosOfDoubleSum);

// What the fast shading pass derives once at start-up, from the tables and
// from the height map (render/fastshade.h has its make-up, for the code that
// holds one: the shell, the tools, the kernels, the tests and the benchmark).
struct FastShade;

// Fills fast from the tables; the fast kernels stand in for the plain pass
// only when the tables have the shape they rely on and the processor has
// their instructions. The map's slopes are cleared.
void PrepareFastShade(const int *lightMap, const uint32_t *blueRamp, const uint32_t *redRamp,
                      FastShade *fast);
// Records the slopes of a height map; the fast kernels use them only for
// frames of that same map, at the same address and size (a map wider or
// higher than a frame gets none, and any other map is shaded without them).
void PrepareSlopes(const uint32_t *heightMap, int width, int height, FastShade *fast);

// Writes every interior pixel (rows 1..height-2, columns 1..width-2) into
// pixels, a packed array of width * height colour words; the outermost rows
// and columns are never touched. Runs the widest kernel fast allows; every
// kernel gives the same words as ShadeFrameScalar for heights 0..255, the
// grey words the reader stores.
void ShadeFrame(const uint32_t *heightMap, int width, int height, int lightX, int lightY,
                const int *lightMap, const uint32_t *blueRamp, const uint32_t *redRamp,
                const FastShade *fast, uint32_t *pixels);

// The plain pass, one pixel at a time: the reference for the arithmetic.
void ShadeFrameScalar(const uint32_t *heightMap, int width, int height, int lightX, int lightY,
                      const int *lightMap, const uint32_t *blueRamp, const uint32_t *redRamp,
                      uint32_t *pixels);

#endif
