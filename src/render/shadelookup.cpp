// The lookup kernel: the runs of tiles within the light's reach, shaded four
// pixels at a time through the quadrant of lit colours, from the heights
// themselves. It stands in for the 128-bit kernel (shade128.cpp) where that
// one's arithmetic misses the tables or the map has no slopes, and it is
// built from the same SSE2 intrinsics, through the target's simd128.h
// (WebAssembly SIMD and arm64's NEON through headers that map them onto
// theirs).
#include "fastshade.h"
#include "shadelit.h"
#include "simd128.h"

static inline __m128i Load4(const uint32_t *p)
{
    return _mm_loadu_si128((const __m128i *)p);
}

// Mask of lanes with -128 < n < 128.
static inline __m128i InRange4(__m128i n)
{
    return _mm_and_si128(_mm_cmpgt_epi32(n, _mm_set1_epi32(-128)),
                         _mm_cmplt_epi32(n, _mm_set1_epi32(128)));
}

// Pixels x..last of one row, nyBase = y - lightY, four at a time where any
// of the four is lit.
static void ShadeRunLookup(const uint32_t *row, int x, int last, int width, int lightX, int nyBase,
                           const FastShade *fast, uint32_t *out)
{
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i peak = _mm_set1_epi32((int)HEIGHT_ENTRY_PEAK);
    const __m128i yoff = _mm_set1_epi32(nyBase);
    for (; x + 3 <= last; x += 4) {
        __m128i c = Load4(row + x);
        __m128i dx = _mm_sub_epi32(_mm_srli_epi32(Load4(row + x + 1), 16),
                                   _mm_srli_epi32(Load4(row + x - 1), 16));
        __m128i dy = _mm_sub_epi32(_mm_srli_epi32(Load4(row + x + width), 16),
                                   _mm_srli_epi32(Load4(row + x - width), 16));
        __m128i nx = _mm_add_epi32(dx, _mm_add_epi32(_mm_set1_epi32(x - lightX), lanes));
        __m128i ny = _mm_add_epi32(dy, yoff);
        __m128i lit4 =
            _mm_andnot_si128(_mm_cmpeq_epi32(c, peak), _mm_and_si128(InRange4(nx), InRange4(ny)));
        if (_mm_movemask_epi8(lit4) == 0) {
            _mm_storeu_si128((__m128i *)(out + x), _mm_setzero_si128());
            continue;
        }
        for (int i = 0; i < 4; i++)
            out[x + i] = ShadeLitPixel(row, x + i, width, x + i - lightX, nyBase, fast->lit);
    }
    for (; x <= last; x++)
        out[x] = ShadeLitPixel(row, x, width, x - lightX, nyBase, fast->lit);
}

void ShadeFrameLookup(const uint32_t *heightMap, int width, int height, int lightX, int lightY,
                      const FastShade *fast, uint32_t *pixels)
{
    LitRuns runs;
    for (int y = 1; y < height - 1; y++) {
        if (StartsTileRow(y))
            FindLitRuns(fast, heightMap, y, width, height, lightX, lightY, &runs);
        uint32_t *out = pixels + y * width;
        ClearOutsideRuns(&runs, width, out);
        for (int i = 0; i < runs.count; i++)
            ShadeRunLookup(heightMap + y * width, runs.first[i], runs.last[i], width, lightX,
                           y - lightY, fast, out);
    }
}
