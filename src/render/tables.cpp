// Colour packing and the start-up tables of the bump renderer: the radial
// light map and the blue and red colour ramps.
#include "render.h"

#include <cmath>

uint32_t RgbToInt(int r, int g, int b)
{
    return (uint32_t)((r << 16) | (g << 8) | b);
}

// value = 255 - sqrt(d2) * 255 / sqrt(32768), d2 the squared distance from the
// centre (128, 128); sqrt(32768) is the distance to entry (0, 0). Truncation
// toward zero turns the corner's hair-below-zero result into 0, not -1.
void BuildLightMap(int *lightMap)
{
    const double corner = std::sqrt((double)LIGHT_MAP_CORNER_SQUARED);
    for (int j = 0; j < LIGHT_MAP_SIZE; j++) {
        for (int i = 0; i < LIGHT_MAP_SIZE; i++) {
            int di = i - LIGHT_MAP_CENTRE;
            int dj = j - LIGHT_MAP_CENTRE;
            int d2 = di * di + dj * dj;
            double value = 255.0 - (std::sqrt((double)d2) * 255.0) / corner;
            lightMap[j * LIGHT_MAP_SIZE + i] = (int)value;
        }
    }
}

// Three bands by index i: 0..63 black; 64..127 the pure channel rising as
// 4i - 256; 128..255 full channel with the other two rising as 2i - 256.
void BuildRamps(uint32_t *blueRamp, uint32_t *redRamp)
{
    for (int i = 0; i < RAMP_SIZE; i++) {
        if (i < 64)
            blueRamp[i] = 0;
        else if (i < 128)
            blueRamp[i] = RgbToInt(0, 0, 4 * i - 256);
        else
            blueRamp[i] = RgbToInt(2 * i - 256, 2 * i - 256, 255);
    }
    for (int i = 0; i < RAMP_SIZE; i++) {
        if (i < 64)
            redRamp[i] = 0;
        else if (i < 128)
            redRamp[i] = RgbToInt(4 * i - 256, 0, 0);
        else
            redRamp[i] = RgbToInt(255, 2 * i - 256, 2 * i - 256);
    }
}

void SwapRampChannels(uint32_t *blueRamp, uint32_t *redRamp)
{
    uint32_t *ramps[2] = {blueRamp, redRamp};
    for (uint32_t *ramp : ramps) {
        for (int i = 0; i < RAMP_SIZE; i++) {
            ramp[i] = SwapRedBlue(ramp[i]);
        }
    }
}
