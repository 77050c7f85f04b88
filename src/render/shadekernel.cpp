// The choice of shading kernel: what the processor runs, found once, and the
// kernel each frame is shaded with.
#include "fastshade.h"

int DetectShadeLevel(void)
{
#if defined(QEV_X86)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return SHADE_AVX2;
    if (__builtin_cpu_supports("sse2"))
        return SHADE_SSE2;
#elif defined(QEV_SSE2)
    return SHADE_SSE2;
#endif
    return SHADE_SCALAR;
}

void ShadeFrame(const uint32_t *heightMap, int width, int height, int lightX, int lightY,
                const int *lightMap, const uint32_t *blueRamp, const uint32_t *redRamp,
                const FastShade *fast, uint32_t *pixels)
{
    switch (fast->level) {
    case SHADE_AVX2:
        ShadeFrameAvx2(heightMap, width, height, lightX, lightY, fast, pixels);
        break;
    case SHADE_SSE2:
        ShadeFrameSse2(heightMap, width, height, lightX, lightY, fast, pixels);
        break;
    default:
        ShadeFrameScalar(heightMap, width, height, lightX, lightY, lightMap, blueRamp, redRamp,
                         pixels);
        break;
    }
}
