// The 128-bit kernel's instructions on arm64: SSE2's intrinsics mapped onto
// NEON by SIMDe, each an exact integer or IEEE single-precision operation
// there too.
#ifndef QEV_SIMD128_H
#define QEV_SIMD128_H

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/sse2.h>

// The light map's value less 64 from the distance times the scale, p:
// 191 - p, truncated toward zero by one fcvtzs. SIMDe's _mm_cvttps_epi32
// adds a fix-up for values beyond int32, which the kernel never converts.
static inline __m128i ValueLess64(__m128 p)
{
    __m128 v = _mm_sub_ps(_mm_set1_ps(191.0f), p);
    return simde__m128i_from_neon_i32(vcvtq_s32_f32(simde__m128_to_neon_f32(v)));
}

// |x| in each 16-bit lane, by one abs.
static inline __m128i Magnitude16(__m128i x)
{
    return simde__m128i_from_neon_i16(vabsq_s16(simde__m128i_to_neon_i16(x)));
}

#endif
