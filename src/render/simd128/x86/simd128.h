// The 128-bit kernel's instructions on x86: SSE2 itself.
#ifndef QEV_SIMD128_H
#define QEV_SIMD128_H

#include <emmintrin.h>

// Four floats to integers, truncated toward zero.
static inline __m128i Truncate4(__m128 v)
{
    return _mm_cvttps_epi32(v);
}

#endif
