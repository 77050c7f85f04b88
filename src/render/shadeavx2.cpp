// The AVX2 shading kernel: sixteen pixels at a time from the words of lit
// centres, each colour computed from its offset rather than looked up (a gather
// costs more than the arithmetic); PrepareFastShade lets it run only where the
// arithmetic gives the tables' own colours. Built for AVX2 and FMA through
// function attributes, so no other code needs the flags.
#include <immintrin.h>

#include <cmath>

#include "clearavx2.h"
#include "fastshade.h"
#include "shadeblocks.h"
#include "shadelit.h"

#define QEV_AVX2 __attribute__((target("avx2,fma")))

// Eight pixels on their way to a colour: |nx| in the low and |ny| in the
// high half of each lane, and those halves' bits from 128 up, zero in the
// lanes that are lit at all (both in range, which a peak never is). The
// halves are 16-bit: that holds only because FindLitRuns hands the kernel no
// pixel whose centre is further than 127 + 2 * MAX_SLOPE + TILE_WIDTH from
// the light on either axis, and WidenRun widens its runs by at most 15, so
// an offset (a centre less the light) stays within FURTHEST_CENTRE +
// PEAK_SLOPE of zero whatever the light's position (the halves wrap alike).
struct Pixels8 {
    __m256i offset, beyond;
};

// The byte shuffles that place sixteen pixels' channels (see Colour16) in
// colour words: for the first and the second eight, in the blue ramp's byte
// order and in the red ramp's.
struct ChannelOrder {
    __m256i blueFirst, redFirst, blueSecond, redSecond;
};

QEV_AVX2 static inline __m256i Load8(const uint32_t *p)
{
    return _mm256_loadu_si256((const __m256i *)p);
}

QEV_AVX2 static inline void Store8(uint32_t *at, __m256i v)
{
    _mm256_storeu_si256((__m256i *)at, v);
}

// light holds -lightX in the low halves, -lightY in the high.
QEV_AVX2 static inline Pixels8 Offsets8(const uint32_t *centres, __m256i light)
{
    Pixels8 p;
    p.offset = _mm256_abs_epi16(_mm256_add_epi16(Load8(centres), light));
    p.beyond = _mm256_and_si256(p.offset, _mm256_set1_epi32((int)0xFF80FF80u));
    return p;
}

// The light map's value at a lit offset less 64, where the ramps' black
// band ends: the table's formula, 255 - sqrt(d2) * 255 / sqrt(32768)
// truncated, in single precision, which gives the table's integers for every
// d2 up to 2 * 127^2 (PrepareFastShade checks). Where the pixel is not lit,
// adding its bits from 128 up takes the offset's half to 256 or more in
// magnitude as a 16-bit number (a half within FURTHEST_CENTRE + PEAK_SLOPE
// doubles to below 65536 - 256), so the value is negative there (d2 stays
// below 2^31: a 16-bit half squares to at most 2^30, and only the low half
// can hold PEAK_SLOPE).
QEV_AVX2 static inline __m256i LightValue8(const Pixels8 &p)
{
    const __m256 scale =
        _mm256_set1_ps((float)(255.0 / std::sqrt((double)LIGHT_MAP_CORNER_SQUARED)));
    __m256i far = _mm256_add_epi16(p.offset, p.beyond);
    __m256 distance = _mm256_sqrt_ps(_mm256_cvtepi32_ps(_mm256_madd_epi16(far, far)));
    return _mm256_cvttps_epi32(_mm256_fnmadd_ps(distance, scale, _mm256_set1_ps(255.0f - 64.0f)));
}

// The ramps' three bands from light values less 64, u = v - 64: the ramp's
// own channel is 4v - 256 = 4u and the other two 2v - 256 = 2u - 128, each
// clamped to 0..255, which the saturating packs do (the first takes a
// negative u to 0, the black band). Per 128-bit half, bytes 0..7 hold the own
// channel of pixels first 0..3 and second 0..3 (4..7 in the upper half),
// bytes 8..15 the other channels; ground entries take the red ramp's order.
QEV_AVX2 static inline void Colour16(__m256i first, __m256i second, const uint32_t *entries,
                                     const ChannelOrder &order, uint32_t *out)
{
    __m256i u = _mm256_packus_epi32(first, second);
    __m256i own = _mm256_slli_epi16(u, 2);
    __m256i others = _mm256_sub_epi16(_mm256_add_epi16(u, u), _mm256_set1_epi16(128));
    __m256i channels = _mm256_packus_epi16(own, others);
    __m256i groundFirst = _mm256_cmpeq_epi32(Load8(entries), _mm256_setzero_si256());
    __m256i groundSecond = _mm256_cmpeq_epi32(Load8(entries + 8), _mm256_setzero_si256());
    Store8(out, _mm256_shuffle_epi8(
                    channels, _mm256_blendv_epi8(order.blueFirst, order.redFirst, groundFirst)));
    Store8(out + 8,
           _mm256_shuffle_epi8(
               channels, _mm256_blendv_epi8(order.blueSecond, order.redSecond, groundSecond)));
}

// Shuffle control for four pixels whose own channel is at byte `own` + i and
// the others at `own` + 8 + i: the own channel in byte `at` of the word.
QEV_AVX2 static inline __m256i PlaceChannels(int own, int at)
{
    int8_t control[32];
    for (int half = 0; half < 2; half++) {
        for (int i = 0; i < 4; i++) {
            for (int b = 0; b < 4; b++) {
                int8_t from = (int8_t)(b == at ? own + i : own + 8 + i);
                control[half * 16 + i * 4 + b] = b == 3 ? (int8_t)-128 : from;
            }
        }
    }
    return _mm256_loadu_si256((const __m256i *)control);
}

// The blue ramp's own channel sits in the low byte, or, with red and blue
// swapped, in byte 2; the red ramp's in the other.
QEV_AVX2 static ChannelOrder OrderOf(bool swappedRamps)
{
    int blueAt = swappedRamps ? 2 : 0;
    ChannelOrder order;
    order.blueFirst = PlaceChannels(0, blueAt);
    order.redFirst = PlaceChannels(0, 2 - blueAt);
    order.blueSecond = PlaceChannels(4, blueAt);
    order.redSecond = PlaceChannels(4, 2 - blueAt);
    return order;
}

// Sixteen pixels from `at`, lit or not.
QEV_AVX2 static inline void Shade16(const uint32_t *row, const uint32_t *centres, uint32_t *out,
                                    int at, __m256i light, const ChannelOrder &order)
{
    Colour16(LightValue8(Offsets8(centres + at, light)),
             LightValue8(Offsets8(centres + at + 8, light)), row + at, order, out + at);
}

// Every block of sixteen within the runs is computed, lit or not: a test
// that stored zeros where none of the sixteen is lit saved less than its
// mispredictions cost, where lit and black blocks mix (noise, rough ground,
// the edge of the light's disc), and in the program no map gained by it.
// Each block asks for the lit centres of the block below, one cache line,
// which the next row reads: a run of tiles is too short a stream for the
// processor to fetch ahead on its own.
QEV_AVX2 static void ShadeSpanAvx2(const uint32_t *row, const uint32_t *centres, uint32_t *out,
                                   int first, int last, int width, int lightX, int lightY, int y,
                                   const FastShade *fast, const ChannelOrder &order)
{
    const __m256i light =
        _mm256_set1_epi32((int)((uint32_t)-lightY << 16 | ((uint32_t)-lightX & 0xFFFFu)));
    int x = first;
    for (; x + 15 <= last; x += 16) {
        _mm_prefetch((const char *)(centres + x + width), _MM_HINT_T0);
        Shade16(row, centres, out, x, light, order);
    }
    // The last few pixels: sixteen more ending at `last`, redoing pixels
    // already done with the same words, when the span is long enough.
    if (x <= last && last - first >= 15) {
        Shade16(row, centres, out, last - 15, light, order);
        return;
    }
    for (; x <= last; x++)
        out[x] = ShadeLitPixel(row, x, width, x - lightX, y - lightY, fast->lit);
}

// Runs the arithmetic over every offset of the quadrant, as ground and as
// any other entry, against the quadrant's looked-up colours.
QEV_AVX2 static bool ArithmeticGivesQuadrant(const FastShade *fast, const ChannelOrder &order)
{
    const uint32_t ground[16] = {0};
    uint32_t other[16], colours[16];
    for (int i = 0; i < 16; i++)
        other[i] = GREY_WORD;
    for (int ny = 0; ny < LIT_QUADRANT; ny++) {
        for (int nx = 0; nx < LIT_QUADRANT; nx += 16) {
            __m256i offsets = _mm256_set1_epi32(ny << 16 | nx);
            Pixels8 a = {_mm256_add_epi32(offsets, _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)),
                         _mm256_setzero_si256()};
            Pixels8 b = {_mm256_add_epi32(offsets, _mm256_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15)),
                         _mm256_setzero_si256()};
            const uint32_t *expected = fast->lit + ny * LIT_QUADRANT + nx;
            Colour16(LightValue8(a), LightValue8(b), other, order, colours);
            for (int i = 0; i < 16; i++)
                if (colours[i] != expected[i])
                    return false;
            Colour16(LightValue8(a), LightValue8(b), ground, order, colours);
            for (int i = 0; i < 16; i++)
                if (colours[i] != SwapRedBlue(expected[i]))
                    return false;
        }
    }
    return true;
}

QEV_AVX2 bool ComputesColoursAvx2(FastShade *fast)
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
QEV_AVX2 static void ShadeRowAvx2(const uint32_t *heightMap, int y, int width, const LitRuns *runs,
                                  int lightX, int lightY, const FastShade *fast,
                                  const ChannelOrder &order, uint32_t *out)
{
    int done = 0;
    for (int i = 0; i < runs->count; i++) {
        int first, last;
        WidenRun(runs, i, done, width, out, &first, &last);
        ZeroRun(out, done + 1, first - 1);
        ShadeSpanAvx2(heightMap + y * width, fast->litCentres + y * width, out, first, last, width,
                      lightX, lightY, y, fast, order);
        done = last;
    }
    ZeroRun(out, done + 1, width - 2);
}

// Without the map's slopes (a map wider or higher than a frame), the lookup kernel.
QEV_AVX2 void ShadeFrameAvx2(const uint32_t *heightMap, int width, int height, int lightX,
                             int lightY, const FastShade *fast, uint32_t *pixels)
{
    if (!HasSlopes(fast, heightMap, width, height)) {
        ShadeFrameLookup(heightMap, width, height, lightX, lightY, fast, pixels);
        return;
    }
    const ChannelOrder order = OrderOf(fast->swappedRamps);
    LitRuns runs;
    for (int y = 1; y < height - 1; y++) {
        if (StartsTileRow(y))
            FindLitRuns(fast, heightMap, y, width, height, lightX, lightY, &runs);
        ShadeRowAvx2(heightMap, y, width, &runs, lightX, lightY, fast, order, pixels + y * width);
    }
}

bool ProcessorRunsAvx2(void)
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
