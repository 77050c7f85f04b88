// The 128-bit kernel's instructions in WebAssembly SIMD: Emscripten's SSE2
// headers (-msimd128 -msse2), and what they spell badly done otherwise.
#ifndef QEV_SIMD128_H
#define QEV_SIMD128_H

#include <emmintrin.h>
#include <wasm_simd128.h>

// The light map's value less 64 from the distance times the scale, p, as
// the nearest integer to 190.5 (and one step of the float above it) less p,
// which is 191 - p truncated wherever that is not negative, and negative
// (black) wherever that is: adding 1.5 * 2^23 rounds to an integer, which
// the float's low bits then hold (ComputesColours128 checks every offset).
// Emscripten's _mm_cvttps_epi32 converts one lane at a time, and
// WebAssembly's i32x4.trunc_sat_f32x4_s becomes six instructions on x86-64
// in V8 (one on arm64); this is two.
static inline __m128i ValueLess64(__m128 p)
{
    const float round = 12582912.0f;            // 1.5 * 2^23
    const float below = 190.5f + 1.0f / 65536;  // the float above 190.5
    __m128 rounded = _mm_add_ps(_mm_sub_ps(_mm_set1_ps(below), p), _mm_set1_ps(round));
    return _mm_sub_epi32(_mm_castps_si128(rounded), _mm_castps_si128(_mm_set1_ps(round)));
}

// |x| in each 16-bit lane, by WebAssembly's own instruction.
static inline __m128i Magnitude16(__m128i x)
{
    return (__m128i)wasm_i16x8_abs((v128_t)x);
}

#endif
