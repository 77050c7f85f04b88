// How the AVX2 and AVX-512 kernels clear the black runs of a row: a cache
// line at a time, in 32-byte stores.
#ifndef QEV_CLEARAVX2_H
#define QEV_CLEARAVX2_H

#include <immintrin.h>

#include <cstdint>

#include "shadeblocks.h"

// Clears pixels from..to (none if to < from) a whole cache line a step, in
// aligned stores but for the two ends: a line written in one go costs less
// than one written in halves a step apart, and a store across two lines
// about twice one within a line. The stores are of 32 bytes: on Zen 5 a
// frame of zeros takes a third longer in 64-byte stores.
__attribute__((target("avx2"))) static inline void ZeroRun(uint32_t *out, int from, int to)
{
    if (to - from < 15) {
        for (; from <= to; from++)
            out[from] = 0;
        return;
    }
    const __m256i zero = _mm256_setzero_si256();
    uint32_t *end = out + to + 1;
    _mm256_storeu_si256((__m256i *)(out + from), zero);
    _mm256_storeu_si256((__m256i *)(out + from + 8), zero);
    for (uint32_t *at = out + from + 16 - Misalignment(out + from); at + 16 <= end; at += 16) {
        _mm256_store_si256((__m256i *)at, zero);
        _mm256_store_si256((__m256i *)at + 1, zero);
    }
    _mm256_storeu_si256((__m256i *)(end - 16), zero);
    _mm256_storeu_si256((__m256i *)(end - 8), zero);
}

#endif
