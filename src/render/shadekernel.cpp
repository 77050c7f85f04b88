// The choice of shading kernel: what the processor runs, found once; whether
// the tables have the shape the fast kernels need; the kernel each frame runs.
#include "fastshade.h"

#include <cstddef>

// Every target the build knows has the 128-bit kernel's instructions.
int DetectShadeLevel(void)
{
    if (ProcessorRunsAvx512())
        return SHADE_AVX512;
    if (ProcessorRunsAvx2())
        return SHADE_AVX2;
    return SHADE_128;
}

// The fast kernels stand for the reference pass only when every offset's
// entry equals that of its mirror in the first quadrant, the red ramp is the
// blue one with red and blue swapped, and out-of-range offsets draw black.
static bool TablesHaveFastShape(const int *lightMap, const uint32_t *blueRamp,
                                const uint32_t *redRamp)
{
    for (int e = 0; e < RAMP_SIZE; e++)
        if (redRamp[e] != SwapRedBlue(blueRamp[e]))
            return false;
    if (blueRamp[lightMap[0]] != 0 || redRamp[lightMap[0]] != 0)
        return false;
    for (int ny = -127; ny <= 127; ny++) {
        for (int nx = -127; nx <= 127; nx++) {
            int at = (ny + 128) * LIGHT_MAP_SIZE + (nx + 128);
            int mirror = ((ny < 0 ? -ny : ny) + 128) * LIGHT_MAP_SIZE + ((nx < 0 ? -nx : nx) + 128);
            if (lightMap[at] < 0 || lightMap[at] >= RAMP_SIZE || lightMap[at] != lightMap[mirror])
                return false;
        }
    }
    return true;
}

// lit[a * 128 + b] = blueRamp[lightMap entry of offset (b, a)], a, b in 0..127.
void PrepareFastShade(const int *lightMap, const uint32_t *blueRamp, const uint32_t *redRamp,
                      FastShade *fast)
{
    for (int a = 0; a < LIT_QUADRANT; a++)
        for (int b = 0; b < LIT_QUADRANT; b++)
            fast->lit[a * LIT_QUADRANT + b] =
                blueRamp[lightMap[(a + 128) * LIGHT_MAP_SIZE + (b + 128)]];
    fast->level =
        TablesHaveFastShape(lightMap, blueRamp, redRamp) ? DetectShadeLevel() : SHADE_SCALAR;
    fast->swappedRamps = false;
    // The 128-bit kernel is checked on x86 too, where an AVX2 processor never
    // chooses it, so that level SHADE_128 can be run beside the wider ones.
    // The ramps' byte order is the tables' own, so a kernel whose arithmetic
    // gives their colours finds the same one; one that does not leaves it.
    fast->computes128 = fast->level >= SHADE_128 && ComputesColours128(fast);
    if (fast->level == SHADE_AVX512 && !ComputesColoursAvx512(fast))
        fast->level = SHADE_AVX2;
    if (fast->level == SHADE_AVX2 && !ComputesColoursAvx2(fast))
        fast->level = SHADE_128;
    fast->slopeMap = NULL;
    fast->slopeRows = 0;
    fast->slopeColumns = 0;
}

void ShadeFrame(const uint32_t *heightMap, int width, int height, int lightX, int lightY,
                const int *lightMap, const uint32_t *blueRamp, const uint32_t *redRamp,
                const FastShade *fast, uint32_t *pixels)
{
    switch (fast->level) {
    case SHADE_AVX512:
        ShadeFrameAvx512(heightMap, width, height, lightX, lightY, fast, pixels);
        break;
    case SHADE_AVX2:
        ShadeFrameAvx2(heightMap, width, height, lightX, lightY, fast, pixels);
        break;
    case SHADE_128:
        ShadeFrame128(heightMap, width, height, lightX, lightY, fast, pixels);
        break;
    default:
        ShadeFrameScalar(heightMap, width, height, lightX, lightY, lightMap, blueRamp, redRamp,
                         pixels);
        break;
    }
}
