// Bump renderer: colour packing, the light map and colour ramps, the light's
// path and the per-pixel shading pass that fills one frame.
#ifndef QEV_RENDER_H
#define QEV_RENDER_H

#include <cstdint>

// The frame and the height map share this size; it is fixed at build time.
const int FRAME_WIDTH = 800;
const int FRAME_HEIGHT = 600;

// The light map is indexed by a light offset plus 128 on each axis.
const int LIGHT_MAP_SIZE = 256;
const int LIGHT_MAP_CENTRE = 128;
const int RAMP_SIZE = 256;

// Height-map entries the shading pass treats specially: height 0 takes the
// red ramp, and the whole grey word 255 is always drawn black.
const uint32_t HEIGHT_ENTRY_GROUND = 0x00000000u;
const uint32_t HEIGHT_ENTRY_PEAK = 0x00FFFFFFu;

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

// lightMap: LIGHT_MAP_SIZE * LIGHT_MAP_SIZE entries, row-major.
void BuildLightMap(int *lightMap);
// blueRamp, redRamp: RAMP_SIZE colour words each.
void BuildRamps(uint32_t *blueRamp, uint32_t *redRamp);

// The path before its first step: angle 0, scales 1.2 and 0.8, steps +0.002.
void InitLightPath(LightPath *path);
// One step along the ellipse; writes the light position for that step. The
// Windows build feeds the cosine the unrounded double angle sum, the Linux
// build the stored float; AdvanceLightWith lets both be exercised anywhere.
void AdvanceLight(LightPath *path, int width, int height, int *lightX, int *lightY);
void AdvanceLightWith(LightPath *path, int width, int height, int *lightX, int *lightY,
                      bool cosOfDoubleSum);

// Writes every interior pixel (rows 1..height-2, columns 1..width-2) into
// pixels, a packed array of width * height colour words; the outermost rows
// and columns are never touched.
void ShadeFrame(const uint32_t *heightMap, int width, int height, int lightX, int lightY,
                const int *lightMap, const uint32_t *blueRamp, const uint32_t *redRamp,
                uint32_t *pixels);

#endif
