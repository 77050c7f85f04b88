// The 128-bit kernel's instructions on x86: SSE2 itself.
#ifndef QEV_SIMD128_H
#define QEV_SIMD128_H

#include <emmintrin.h>

// The light map's value less 64 from the distance times the scale, p:
// 191 - p, truncated toward zero.
static inline __m128i ValueLess64(__m128 p)
{
    return _mm_cvttps_epi32(_mm_sub_ps(_mm_set1_ps(191.0f), p));
}

// |x| in each 16-bit lane: SSE2 has no pabsw.
static inline __m128i Magnitude16(__m128i x)
{
    return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x));
}

#endif
