// The AVX2 shading kernel: eight pixels a vector, four vectors a step, from
// the packed slope words, with a masked gather from the quadrant of lit
// colours once any of them is lit. Built for AVX2 through function
// attributes, so no other code needs the flag.
#include "fastshade.h"
#include "shadelit.h"

#ifdef QEV_X86
#include <immintrin.h>

#define QEV_AVX2 __attribute__((target("avx2")))

// Eight pixels on their way to a colour: |nx| in the low and |ny| in the
// high half of each lane, and the lanes that are lit at all (both in range,
// which a peak never is). The halves are 16-bit: that holds only because
// LitSpan hands the kernel no pixel further than 127 + MAX_SLOPE from the
// light on either axis, so an offset plus a slope (or PEAK_SLOPE) stays
// within 382 + 0x4000 of zero.
struct Pixels8 {
    __m256i offset, lit;
};

QEV_AVX2 static inline __m256i Load8(const uint32_t *p)
{
    return _mm256_loadu_si256((const __m256i *)p);
}

// base holds x - lightX + lane in the low halves, y - lightY in the high.
QEV_AVX2 static inline Pixels8 Offsets8(const uint32_t *slopes, __m256i base)
{
    const __m256i beyond = _mm256_set1_epi32((int)0xFF80FF80u);  // |n| >= 128
    Pixels8 p;
    p.offset = _mm256_abs_epi16(_mm256_add_epi16(Load8(slopes), base));
    p.lit = _mm256_cmpeq_epi32(_mm256_and_si256(p.offset, beyond), _mm256_setzero_si256());
    return p;
}

// Black where not lit; the quadrant's blue colour, with red and blue swapped
// where the entry is ground.
QEV_AVX2 static inline __m256i Colour8(const Pixels8 &p, const uint32_t *entries,
                                       const uint32_t *lit)
{
    const __m256i swap = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2,
                                          1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    // |nx| * 1 + |ny| * 128
    __m256i index = _mm256_madd_epi16(p.offset, _mm256_set1_epi32(LIT_QUADRANT << 16 | 1));
    __m256i blue =
        _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), (const int *)lit, index, p.lit, 4);
    __m256i red = _mm256_shuffle_epi8(blue, swap);
    __m256i ground = _mm256_cmpeq_epi32(Load8(entries), _mm256_setzero_si256());
    return _mm256_blendv_epi8(blue, red, ground);
}

QEV_AVX2 static inline void Store8(uint32_t *at, __m256i v)
{
    _mm256_storeu_si256((__m256i *)at, v);
}

// Whether any pixel of a step is lit decides between storing zeros and
// gathering; taking it per 32 pixels keeps the branch predictable on noisy
// maps, where lit pixels are scattered.
QEV_AVX2 static void ShadeSpanAvx2(const uint32_t *row, const uint32_t *slopes, uint32_t *out,
                                   int first, int last, int width, int lightX, int nyBase,
                                   const uint32_t *lit)
{
    const __m256i base0 = _mm256_add_epi16(
        _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
        _mm256_set1_epi32((int)((uint32_t)nyBase << 16 | ((uint32_t)-lightX & 0xFFFFu))));
#define BASE(at) _mm256_add_epi16(base0, _mm256_set1_epi32(at))
    int x = first;
    for (; x + 31 <= last; x += 32) {
        Pixels8 a = Offsets8(slopes + x, BASE(x));
        Pixels8 b = Offsets8(slopes + x + 8, BASE(x + 8));
        Pixels8 c = Offsets8(slopes + x + 16, BASE(x + 16));
        Pixels8 d = Offsets8(slopes + x + 24, BASE(x + 24));
        __m256i any = _mm256_or_si256(_mm256_or_si256(a.lit, b.lit), _mm256_or_si256(c.lit, d.lit));
        if (_mm256_testz_si256(any, any)) {
            Store8(out + x, _mm256_setzero_si256());
            Store8(out + x + 8, _mm256_setzero_si256());
            Store8(out + x + 16, _mm256_setzero_si256());
            Store8(out + x + 24, _mm256_setzero_si256());
            continue;
        }
        Store8(out + x, Colour8(a, row + x, lit));
        Store8(out + x + 8, Colour8(b, row + x + 8, lit));
        Store8(out + x + 16, Colour8(c, row + x + 16, lit));
        Store8(out + x + 24, Colour8(d, row + x + 24, lit));
    }
    for (; x + 7 <= last; x += 8)
        Store8(out + x, Colour8(Offsets8(slopes + x, BASE(x)), row + x, lit));
    // The last few pixels: one more vector ending at `last`, redoing pixels
    // already done with the same words, when the span is long enough.
    if (x <= last && last - 7 >= first) {
        int at = last - 7;
        Store8(out + at, Colour8(Offsets8(slopes + at, BASE(at)), row + at, lit));
        return;
    }
#undef BASE
    for (; x <= last; x++)
        out[x] = ShadeLitPixel(row, x, width, x - lightX, nyBase, lit);
}

// Without the map's slopes (a map larger than a frame), the SSE2 kernel.
QEV_AVX2 void ShadeFrameAvx2(const uint32_t *heightMap, int width, int height, int lightX,
                             int lightY, const FastShade *fast, uint32_t *pixels)
{
    if (!HasSlopes(fast, heightMap, width, height)) {
        ShadeFrameSse2(heightMap, width, height, lightX, lightY, fast, pixels);
        return;
    }
    for (int y = 1; y < height - 1; y++) {
        int at = y * width;
        int first, last;
        if (LitSpan(fast, heightMap, y, width, height, lightX, lightY, pixels + at, &first, &last))
            ShadeSpanAvx2(heightMap + at, fast->slopes + at, pixels + at, first, last, width,
                          lightX, y - lightY, fast->lit);
    }
}

#else

void ShadeFrameAvx2(const uint32_t *heightMap, int width, int height, int lightX, int lightY,
                    const FastShade *fast, uint32_t *pixels)
{
    ShadeFrameSse2(heightMap, width, height, lightX, lightY, fast, pixels);
}

#endif
