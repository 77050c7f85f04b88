// The shading pass: each interior pixel's colour from the slope of the height
// field, offset by the pixel's position relative to the light. This file holds
// the plain reference pass; shadekernel.cpp chooses the kernel that runs.
#include "render.h"

static inline int HeightAt(const uint32_t *entry)
{
    return (int)(*entry >> 16);
}

// Offsets outside -127..127 on either axis all read entry (0, 0), value 0,
// which both ramps draw black.
void ShadeFrameScalar(const uint32_t *heightMap, int width, int height, int lightX, int lightY,
                      const int *lightMap, const uint32_t *blueRamp, const uint32_t *redRamp,
                      uint32_t *pixels)
{
    for (int y = 1; y < height - 1; y++) {
        const uint32_t *row = heightMap + y * width;
        uint32_t *out = pixels + y * width;
        for (int x = 1; x < width - 1; x++) {
            int dx = HeightAt(row + x + 1) - HeightAt(row + x - 1);
            int dy = HeightAt(row + x + width) - HeightAt(row + x - width);
            int nx = dx - (lightX - x);
            int ny = dy - (lightY - y);
            if (nx <= -128 || nx >= 128)
                nx = ny = -128;
            if (ny <= -128 || ny >= 128)
                nx = ny = -128;
            int e = lightMap[(ny + 128) * LIGHT_MAP_SIZE + (nx + 128)];
            uint32_t v = row[x];
            if (v == HEIGHT_ENTRY_GROUND)
                out[x] = redRamp[e];
            else if (v == HEIGHT_ENTRY_PEAK)
                out[x] = 0;
            else
                out[x] = blueRamp[e];
        }
    }
}
