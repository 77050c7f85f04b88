// The 128-bit shading kernel: the AVX2 kernel's way in SSE2's intrinsics,
// sixteen pixels a step from the words of lit centres and the bytes of the
// ground mask, each colour computed from its offset; the kernel of level
// SHADE_128 on x86, of arm64 and of WebAssembly SIMD. The few instructions
// SSE2 spells differently on each target are in the simd128.h the build
// picks (simd128/x86, neon, wasm).
#include <cmath>

#include "fastshade.h"
#include "shadeblocks.h"
#include "shadelit.h"
#include "simd128.h"

static inline __m128i Load4(const uint32_t *p)
{
    return _mm_loadu_si128((const __m128i *)p);
}

static inline void Store4(uint32_t *at, __m128i v)
{
    _mm_storeu_si128((__m128i *)at, v);
}

// The light map's value less 64 (where the ramps' black band ends) for four
// pixels from their lit centres; light holds -lightX in the low halves,
// -lightY in the high. As in the AVX2 kernel: |nx| and |ny| in 16-bit
// halves (each target's way: SSE2 has no 16-bit abs), the bits from 128 up
// added so that an unlit pixel's value is negative, and the table's formula
// in single precision. There is no fused multiply-add here: the product is rounded,
// then the difference (each target's way, simd128.h), and that too gives the
// table's integers for every lit offset (ComputesColours128 checks them all
// at start-up). The build keeps the compiler from fusing the two
// (-ffp-contract=off).
static inline __m128i LightValue4(__m128i centres, __m128i light)
{
    const __m128 scale = _mm_set1_ps((float)(255.0 / std::sqrt((double)LIGHT_MAP_CORNER_SQUARED)));
    __m128i offset = _mm_add_epi16(centres, light);
    __m128i magnitude = Magnitude16(offset);
    __m128i far =
        _mm_add_epi16(magnitude, _mm_and_si128(magnitude, _mm_set1_epi32((int)0xFF80FF80u)));
    __m128 distance = _mm_sqrt_ps(_mm_cvtepi32_ps(_mm_madd_epi16(far, far)));
    return ValueLess64(_mm_mul_ps(distance, scale));
}

// Sixteen pixels' colour words from their values less 64, u, four to a
// register, and their ground mask bytes. The ramp's own channel is 4u and the
// other two 2u - 128 = 2(u - 64), each clamped to 0..255: u packed to bytes
// (with signed, then unsigned saturation, which takes what is negative to 0;
// a lit u is at most 191), then doubled twice, or less 64 and doubled, in
// bytes with unsigned saturation. Ground takes the red ramp: its own channel
// goes to byte 2, not byte 0, or, where the ramps are swapped (`swapped` all
// ones), every other pixel's does. The two channels are selected into bytes 0
// and 2 and unpacking interleaves them into words.
static inline void Colour16(const __m128i u[4], const uint8_t *ground, __m128i swapped,
                            uint32_t *out)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i value = _mm_packus_epi16(_mm_packs_epi32(u[0], u[1]), _mm_packs_epi32(u[2], u[3]));
    __m128i twice = _mm_adds_epu8(value, value);
    __m128i own = _mm_adds_epu8(twice, twice);
    __m128i above = _mm_subs_epu8(value, _mm_set1_epi8(64));
    __m128i others = _mm_adds_epu8(above, above);
    __m128i ownHigh = _mm_xor_si128(_mm_loadu_si128((const __m128i *)ground), swapped);
    __m128i trade = _mm_and_si128(_mm_xor_si128(own, others), ownHigh);
    __m128i low = _mm_xor_si128(own, trade), high = _mm_xor_si128(others, trade);
    __m128i lowFirst = _mm_unpacklo_epi8(low, others), lowSecond = _mm_unpackhi_epi8(low, others);
    __m128i highFirst = _mm_unpacklo_epi8(high, zero), highSecond = _mm_unpackhi_epi8(high, zero);
    Store4(out, _mm_unpacklo_epi16(lowFirst, highFirst));
    Store4(out + 4, _mm_unpackhi_epi16(lowFirst, highFirst));
    Store4(out + 8, _mm_unpacklo_epi16(lowSecond, highSecond));
    Store4(out + 12, _mm_unpackhi_epi16(lowSecond, highSecond));
}

// Sixteen pixels' light values less 64 from `at`, four to a register.
static inline void LightValues16(const uint32_t *centres, int at, __m128i light, __m128i u[4])
{
    for (int i = 0; i < 4; i++)
        u[i] = LightValue4(Load4(centres + at + 4 * i), light);
}

// Sixteen pixels from `at`, lit or not.
static inline void Shade16(const uint32_t *centres, const uint8_t *ground, uint32_t *out, int at,
                           __m128i light, __m128i swapped)
{
    __m128i u[4];
    LightValues16(centres, at, light, u);
    Colour16(u, ground + at, swapped, out + at);
}

// How many blocks ahead of its colours a block's light values are computed.
// Each block's chain, through the square root to the packed colours, is long,
// and a block is some eighty instructions at four lanes: one after the other,
// the processor cannot look far enough ahead to overlap them. This way it has
// the colours of a block computed earlier to form meanwhile (a fifth faster
// on noise, natively and in WebAssembly; six blocks ahead spills registers).
const int BLOCKS_AHEAD = 3;

// `blocks` blocks of sixteen from `x`, blocks > BLOCKS_AHEAD. Each asks for
// the lit centres of the block below, as in the AVX2 kernel (which says why).
static void ShadeBlocksAhead(const uint32_t *centres, const uint8_t *ground, uint32_t *out, int x,
                             int blocks, int width, __m128i light, __m128i swapped)
{
    __m128i pending[BLOCKS_AHEAD][4];
    for (int b = 0; b < BLOCKS_AHEAD; b++)
        LightValues16(centres, x + BLOCK_PIXELS * b, light, pending[b]);
    for (int b = BLOCKS_AHEAD; b < blocks; b++, x += BLOCK_PIXELS) {
        _mm_prefetch((const char *)(centres + x + width), _MM_HINT_T0);
        __m128i u[4] = {pending[0][0], pending[0][1], pending[0][2], pending[0][3]};
        for (int a = 0; a + 1 < BLOCKS_AHEAD; a++)
            for (int i = 0; i < 4; i++)
                pending[a][i] = pending[a + 1][i];
        LightValues16(centres, x + BLOCK_PIXELS * BLOCKS_AHEAD, light, pending[BLOCKS_AHEAD - 1]);
        Colour16(u, ground + x, swapped, out + x);
    }
    for (int b = 0; b < BLOCKS_AHEAD; b++, x += BLOCK_PIXELS) {
        _mm_prefetch((const char *)(centres + x + width), _MM_HINT_T0);
        Colour16(pending[b], ground + x, swapped, out + x);
    }
}

// Every block of sixteen within the span is computed, lit or not, as in the
// AVX2 kernel.
static void ShadeSpan128(const uint32_t *row, int first, int last, int width, int lightX,
                         int lightY, int y, const FastShade *fast, __m128i swapped, uint32_t *out)
{
    const uint32_t *centres = fast->litCentres + y * width;
    const uint8_t *ground = fast->groundMask + y * width;
    const __m128i light =
        _mm_set1_epi32((int)((uint32_t)-lightY << 16 | ((uint32_t)-lightX & 0xFFFFu)));
    int blocks = (last - first + 1) / BLOCK_PIXELS;
    int x = first + blocks * BLOCK_PIXELS;
    if (blocks > BLOCKS_AHEAD) {
        ShadeBlocksAhead(centres, ground, out, first, blocks, width, light, swapped);
    } else {
        for (int at = first; at < x; at += BLOCK_PIXELS) {
            _mm_prefetch((const char *)(centres + at + width), _MM_HINT_T0);
            Shade16(centres, ground, out, at, light, swapped);
        }
    }
    // The last few pixels: sixteen more ending at `last`, redoing pixels
    // already done with the same words, when the span is long enough.
    if (x <= last && blocks > 0) {
        Shade16(centres, ground, out, last - 15, light, swapped);
        return;
    }
    for (; x <= last; x++)
        out[x] = ShadeLitPixel(row, x, width, x - lightX, y - lightY, fast->lit);
}

// Clears pixels from..to (none if to < from) a cache line at a time in
// aligned 16-byte stores but for the two ends.
static void ZeroRun(uint32_t *out, int from, int to)
{
    if (to - from < 15) {
        for (; from <= to; from++)
            out[from] = 0;
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    uint32_t *end = out + to + 1;
    for (int i = 0; i < BLOCK_PIXELS; i += 4)
        Store4(out + from + i, zero);
    for (uint32_t *at = out + from + 16 - Misalignment(out + from); at + 16 <= end; at += 16)
        for (int i = 0; i < BLOCK_PIXELS; i += 4)
            _mm_store_si128((__m128i *)(at + i), zero);
    for (int i = 0; i < BLOCK_PIXELS; i += 4)
        Store4(end - BLOCK_PIXELS + i, zero);
}

static inline __m128i SwappedMask(bool swappedRamps)
{
    return swappedRamps ? _mm_set1_epi32(-1) : _mm_setzero_si128();
}

// Runs the arithmetic over every offset of the quadrant, as ground and as
// any other entry, against the quadrant's looked-up colours.
static bool ArithmeticGivesQuadrant(const FastShade *fast, __m128i swapped)
{
    uint8_t ground[BLOCK_PIXELS];
    const uint8_t other[BLOCK_PIXELS] = {0};
    uint32_t colours[BLOCK_PIXELS];
    for (int i = 0; i < BLOCK_PIXELS; i++)
        ground[i] = 0xFF;
    for (int ny = 0; ny < LIT_QUADRANT; ny++) {
        for (int nx = 0; nx < LIT_QUADRANT; nx += BLOCK_PIXELS) {
            __m128i u[4];
            for (int i = 0; i < 4; i++) {
                __m128i offsets = _mm_add_epi32(_mm_set1_epi32(ny << 16 | (nx + 4 * i)),
                                                _mm_setr_epi32(0, 1, 2, 3));
                u[i] = LightValue4(offsets, _mm_setzero_si128());
            }
            const uint32_t *expected = fast->lit + ny * LIT_QUADRANT + nx;
            Colour16(u, other, swapped, colours);
            for (int i = 0; i < BLOCK_PIXELS; i++)
                if (colours[i] != expected[i])
                    return false;
            Colour16(u, ground, swapped, colours);
            for (int i = 0; i < BLOCK_PIXELS; i++)
                if (colours[i] != SwapRedBlue(expected[i]))
                    return false;
        }
    }
    return true;
}

bool ComputesColours128(FastShade *fast)
{
    for (int swapped = 0; swapped < 2; swapped++) {
        if (ArithmeticGivesQuadrant(fast, SwappedMask(swapped != 0))) {
            fast->swappedRamps = swapped != 0;
            return true;
        }
    }
    return false;
}

// One row: black outside its runs, each widened to whole blocks.
static void ShadeRow128(const uint32_t *heightMap, int y, int width, const LitRuns *runs,
                        int lightX, int lightY, const FastShade *fast, __m128i swapped,
                        uint32_t *out)
{
    int done = 0;
    for (int i = 0; i < runs->count; i++) {
        int first, last;
        WidenRun(runs, i, done, width, out, &first, &last);
        ZeroRun(out, done + 1, first - 1);
        ShadeSpan128(heightMap + y * width, first, last, width, lightX, lightY, y, fast, swapped,
                     out);
        done = last;
    }
    ZeroRun(out, done + 1, width - 2);
}

void ShadeFrame128(const uint32_t *heightMap, int width, int height, int lightX, int lightY,
                   const FastShade *fast, uint32_t *pixels)
{
    if (!fast->computes128 || !HasSlopes(fast, heightMap, width, height)) {
        ShadeFrameLookup(heightMap, width, height, lightX, lightY, fast, pixels);
        return;
    }
    const __m128i swapped = SwappedMask(fast->swappedRamps);
    LitRuns runs;
    for (int y = 1; y < height - 1; y++) {
        if (StartsTileRow(y))
            FindLitRuns(fast, heightMap, y, width, height, lightX, lightY, &runs);
        ShadeRow128(heightMap, y, width, &runs, lightX, lightY, fast, swapped, pixels + y * width);
    }
}
