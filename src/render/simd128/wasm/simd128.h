// The 128-bit kernel's instructions in WebAssembly SIMD: Emscripten's SSE2
// headers (-msimd128 -msse2), and wasm_simd128.h where they spell an
// instruction badly.
#ifndef QEV_SIMD128_H
#define QEV_SIMD128_H

#include <emmintrin.h>
#include <wasm_simd128.h>

// Four floats to integers, truncated toward zero: i32x4.trunc_sat_f32x4.
// Emscripten's _mm_cvttps_epi32 converts one lane at a time.
static inline __m128i Truncate4(__m128 v)
{
    return (__m128i)wasm_i32x4_trunc_sat_f32x4((v128_t)v);
}

#endif
