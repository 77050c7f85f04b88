// The AVX-512 shading kernel: the AVX2 kernel's way, sixteen pixels a step
// in one register: the words of lit centres, each colour computed from its
// offset by the same arithmetic, the channels placed by one byte shuffle,
// and a row's last pixels through masks. PrepareFastShade lets it run only
// where the arithmetic gives the tables' own colours. Built for AVX-512
// through function attributes, so no other code needs the flags.
// GCC 12's AVX-512 header starts some results from a register it leaves
// undefined on purpose, and then warns of it wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <cmath>

#include "clearavx2.h"
#include "fastshade.h"
#include "shadeblocks.h"
#include "shadelit.h"

#define QEV_AVX512 __attribute__((target("avx512f,avx512bw,avx2,fma")))

// The byte shuffles that make colour words of lanes holding the own channel
// in byte 0 and the other two's in byte 1: the blue ramp's order and the red
// ramp's (the own channel in byte 2).
struct WordOrder {
    __m512i blue, red;
};

// A shuffle control that fills bytes 0, 1 and 2 of every 32-bit lane from
// bytes b0, b1 and b2 of that lane, and byte 3 with zero.
QEV_AVX512 static inline __m512i PlaceBytes(int b0, int b1, int b2)
{
    int8_t control[64];
    for (int i = 0; i < 64; i++) {
        int lane = i / 4 % 4 * 4;
        int from[4] = {b0, b1, b2, -1};
        int b = from[i % 4];
        control[i] = (int8_t)(b < 0 ? -128 : lane + b);
    }
    return _mm512_loadu_si512(control);
}

QEV_AVX512 static WordOrder OrderOf(bool swappedRamps)
{
    __m512i ownLow = PlaceBytes(0, 1, 1);
    __m512i ownHigh = PlaceBytes(1, 1, 0);
    WordOrder order;
    order.blue = swappedRamps ? ownHigh : ownLow;
    order.red = swappedRamps ? ownLow : ownHigh;
    return order;
}

// Sixteen pixels' colour words from their lit centres (centres less the
// light give the offsets, as in the AVX2 kernel: |nx| and |ny| in 16-bit
// halves, bits from 128 up where not lit) and their entries (ground takes
// the red ramp's order). The light map's value less 64, u, is the table's
// formula in single precision; the own channel is 4u and the other two
// 2u - 128, each clamped to 0..255; unlit pixels come out black, as
// LightValue8 in the AVX2 kernel explains.
QEV_AVX512 static inline __m512i Colour16(__m512i centres, __m512i entries, __m512i light,
                                          const WordOrder &order)
{
    const __m512 scale =
        _mm512_set1_ps((float)(255.0 / std::sqrt((double)LIGHT_MAP_CORNER_SQUARED)));
    const __m512i zero = _mm512_setzero_si512();
    const __m512i top = _mm512_set1_epi32(255);
    __m512i offset = _mm512_abs_epi16(_mm512_add_epi16(centres, light));
    __m512i far =
        _mm512_add_epi16(offset, _mm512_and_si512(offset, _mm512_set1_epi32(0xFF80FF80u)));
    __m512 distance = _mm512_sqrt_ps(_mm512_cvtepi32_ps(_mm512_madd_epi16(far, far)));
    __m512i u =
        _mm512_cvttps_epi32(_mm512_fnmadd_ps(distance, scale, _mm512_set1_ps(255.0f - 64.0f)));
    __m512i own = _mm512_min_epi32(_mm512_max_epi32(_mm512_slli_epi32(u, 2), zero), top);
    __m512i others = _mm512_min_epi32(
        _mm512_max_epi32(_mm512_sub_epi32(_mm512_add_epi32(u, u), _mm512_set1_epi32(128)), zero),
        top);
    __m512i channels = _mm512_or_si512(own, _mm512_slli_epi32(others, 8));
    __mmask16 ground = _mm512_cmpeq_epi32_mask(entries, zero);
    return _mm512_shuffle_epi8(channels, _mm512_mask_blend_epi32(ground, order.blue, order.red));
}

// Pixels first..last of a row, every block computed (as in the AVX2 kernel,
// which says why), the last few through masks; each block asks for the lit
// centres of the block below.
QEV_AVX512 static void ShadeSpanAvx512(const uint32_t *row, const uint32_t *centres, uint32_t *out,
                                       int first, int last, int width, int lightX, int lightY,
                                       const WordOrder &order)
{
    const __m512i light =
        _mm512_set1_epi32((int)((uint32_t)-lightY << 16 | ((uint32_t)-lightX & 0xFFFFu)));
    int x = first;
    for (; x + 15 <= last; x += BLOCK_PIXELS) {
        _mm_prefetch((const char *)(centres + x + width), _MM_HINT_T0);
        _mm512_storeu_si512(out + x, Colour16(_mm512_loadu_si512(centres + x),
                                              _mm512_loadu_si512(row + x), light, order));
    }
    if (x <= last) {
        __mmask16 rest = (__mmask16)((1u << (last - x + 1)) - 1);
        __m512i words = Colour16(_mm512_maskz_loadu_epi32(rest, centres + x),
                                 _mm512_maskz_loadu_epi32(rest, row + x), light, order);
        _mm512_mask_storeu_epi32(out + x, rest, words);
    }
}

// Runs the arithmetic over every offset of the quadrant, as ground and as
// any other entry, against the quadrant's looked-up colours.
QEV_AVX512 static bool ArithmeticGivesQuadrant(const FastShade *fast, const WordOrder &order)
{
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    uint32_t colours[BLOCK_PIXELS];
    for (int ny = 0; ny < LIT_QUADRANT; ny++) {
        for (int nx = 0; nx < LIT_QUADRANT; nx += BLOCK_PIXELS) {
            __m512i offsets = _mm512_add_epi32(_mm512_set1_epi32(ny << 16 | nx), lanes);
            const uint32_t *expected = fast->lit + ny * LIT_QUADRANT + nx;
            for (int ground = 0; ground < 2; ground++) {
                __m512i entries = _mm512_set1_epi32(ground ? 0 : (int)GREY_WORD);
                _mm512_storeu_si512(colours,
                                    Colour16(offsets, entries, _mm512_setzero_si512(), order));
                for (int i = 0; i < BLOCK_PIXELS; i++)
                    if (colours[i] != (ground ? SwapRedBlue(expected[i]) : expected[i]))
                        return false;
            }
        }
    }
    return true;
}

QEV_AVX512 bool ComputesColoursAvx512(FastShade *fast)
{
    for (int swapped = 0; swapped < 2; swapped++) {
        if (ArithmeticGivesQuadrant(fast, OrderOf(swapped != 0))) {
            fast->swappedRamps = swapped != 0;
            return true;
        }
    }
    return false;
}

// One row: black outside its runs, each widened to whole blocks.
QEV_AVX512 static void ShadeRowAvx512(const uint32_t *heightMap, int y, int width,
                                      const LitRuns *runs, int lightX, int lightY,
                                      const FastShade *fast, const WordOrder &order, uint32_t *out)
{
    int done = 0;
    for (int i = 0; i < runs->count; i++) {
        int first, last;
        WidenRun(runs, i, done, width, out, &first, &last);
        ZeroRun(out, done + 1, first - 1);
        ShadeSpanAvx512(heightMap + y * width, fast->litCentres + y * width, out, first, last,
                        width, lightX, lightY, order);
        done = last;
    }
    ZeroRun(out, done + 1, width - 2);
}

// Without the map's slopes (a map wider or higher than a frame), the lookup kernel.
QEV_AVX512 void ShadeFrameAvx512(const uint32_t *heightMap, int width, int height, int lightX,
                                 int lightY, const FastShade *fast, uint32_t *pixels)
{
    if (!HasSlopes(fast, heightMap, width, height)) {
        ShadeFrameLookup(heightMap, width, height, lightX, lightY, fast, pixels);
        return;
    }
    const WordOrder order = OrderOf(fast->swappedRamps);
    LitRuns runs;
    for (int y = 1; y < height - 1; y++) {
        if (StartsTileRow(y))
            FindLitRuns(fast, heightMap, y, width, height, lightX, lightY, &runs);
        ShadeRowAvx512(heightMap, y, width, &runs, lightX, lightY, fast, order, pixels + y * width);
    }
}

bool ProcessorRunsAvx512(void)
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           ProcessorRunsAvx2();
}
