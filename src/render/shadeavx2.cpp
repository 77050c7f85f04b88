// The AVX2 shading kernel: eight pixels a vector, four vectors a step, with a
// masked gather from the quadrant of lit colours once any of them is lit.
// Built for AVX2 through function attributes, so no other code needs the flag.
#include "render.h"

#include "shadelit.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#define QEV_AVX2 __attribute__((target("avx2")))

// Eight pixels on their way to a colour: the entries, the quadrant index and
// the lanes that are lit at all (in range and not a peak).
struct Pixels8 {
    __m256i entry, index, lit;
};

QEV_AVX2 static inline __m256i Load8(const uint32_t *p)
{
    return _mm256_loadu_si256((const __m256i *)p);
}

QEV_AVX2 static inline __m256i Height8(const uint32_t *p)
{
    return _mm256_srli_epi32(Load8(p), 16);
}

QEV_AVX2 static inline Pixels8 Offsets8(const uint32_t *row, int x, int width, int lightX,
                                        __m256i nyBase)
{
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i limit = _mm256_set1_epi32(128);
    Pixels8 p;
    p.entry = Load8(row + x);
    __m256i nxBase = _mm256_add_epi32(_mm256_set1_epi32(x - lightX), lanes);
    __m256i nx = _mm256_add_epi32(_mm256_sub_epi32(Height8(row + x + 1), Height8(row + x - 1)),
                                  nxBase);
    __m256i ny = _mm256_add_epi32(
        _mm256_sub_epi32(Height8(row + x + width), Height8(row + x - width)), nyBase);
    __m256i ax = _mm256_abs_epi32(nx);
    __m256i ay = _mm256_abs_epi32(ny);
    p.index = _mm256_add_epi32(_mm256_slli_epi32(ay, 7), ax);
    __m256i inRange = _mm256_and_si256(_mm256_cmpgt_epi32(limit, ax), _mm256_cmpgt_epi32(limit, ay));
    __m256i peak = _mm256_cmpeq_epi32(p.entry, _mm256_set1_epi32((int)HEIGHT_ENTRY_PEAK));
    p.lit = _mm256_andnot_si256(peak, inRange);
    return p;
}

// Black where not lit; the quadrant's blue colour, with red and blue swapped
// where the entry is ground.
QEV_AVX2 static inline __m256i Colour8(const Pixels8 &p, const uint32_t *lit)
{
    const __m256i swap = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2,
                                          1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    __m256i blue = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), (const int *)lit, p.index,
                                               p.lit, 4);
    __m256i red = _mm256_shuffle_epi8(blue, swap);
    __m256i ground = _mm256_cmpeq_epi32(p.entry, _mm256_setzero_si256());
    return _mm256_blendv_epi8(blue, red, ground);
}

QEV_AVX2 static inline void Store8(uint32_t *at, __m256i v)
{
    _mm256_storeu_si256((__m256i *)at, v);
}

// Whether any pixel of a step is lit decides between storing zeros and
// gathering; taking it per 32 pixels keeps the branch predictable on noisy
// maps, where lit pixels are scattered.
QEV_AVX2 static void ShadeSpanAvx2(const uint32_t *row, uint32_t *out, int first, int last,
                                   int width, int lightX, int nyBase, const uint32_t *lit)
{
    const __m256i nyBase8 = _mm256_set1_epi32(nyBase);
    int x = first;
    for (; x + 31 <= last; x += 32) {
        Pixels8 a = Offsets8(row, x, width, lightX, nyBase8);
        Pixels8 b = Offsets8(row, x + 8, width, lightX, nyBase8);
        Pixels8 c = Offsets8(row, x + 16, width, lightX, nyBase8);
        Pixels8 d = Offsets8(row, x + 24, width, lightX, nyBase8);
        __m256i any = _mm256_or_si256(_mm256_or_si256(a.lit, b.lit), _mm256_or_si256(c.lit, d.lit));
        if (_mm256_testz_si256(any, any)) {
            Store8(out + x, _mm256_setzero_si256());
            Store8(out + x + 8, _mm256_setzero_si256());
            Store8(out + x + 16, _mm256_setzero_si256());
            Store8(out + x + 24, _mm256_setzero_si256());
            continue;
        }
        Store8(out + x, Colour8(a, lit));
        Store8(out + x + 8, Colour8(b, lit));
        Store8(out + x + 16, Colour8(c, lit));
        Store8(out + x + 24, Colour8(d, lit));
    }
    for (; x + 7 <= last; x += 8)
        Store8(out + x, Colour8(Offsets8(row, x, width, lightX, nyBase8), lit));
    // The last few pixels: one more vector ending at `last`, redoing pixels
    // already done with the same words, when the span is long enough.
    if (x <= last && last - 7 >= first) {
        Store8(out + last - 7, Colour8(Offsets8(row, last - 7, width, lightX, nyBase8), lit));
        return;
    }
    for (; x <= last; x++)
        out[x] = ShadeLitPixel(row, x, width, x - lightX, nyBase, lit);
}

QEV_AVX2 void ShadeFrameAvx2(const uint32_t *heightMap, int width, int height, int lightX,
                             int lightY, const FastShade *fast, uint32_t *pixels)
{
    for (int y = 1; y < height - 1; y++) {
        const uint32_t *row = heightMap + y * width;
        uint32_t *out = pixels + y * width;
        int first, last;
        if (LitSpan(fast, y, width, height, lightX, lightY, out, &first, &last))
            ShadeSpanAvx2(row, out, first, last, width, lightX, y - lightY, fast->lit);
    }
}

#else

void ShadeFrameAvx2(const uint32_t *heightMap, int width, int height, int lightX, int lightY,
                    const FastShade *fast, uint32_t *pixels)
{
    ShadeFrameSse2(heightMap, width, height, lightX, lightY, fast, pixels);
}

#endif
