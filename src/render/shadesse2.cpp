// The fast shading pass: the derived lit colours, lit centres and tiles, the
// runs of tiles within the light's reach, and the SSE2 kernel (lookups).
#include "fastshade.h"
#include "shadelit.h"

#ifdef QEV_SSE2
#include <emmintrin.h>
#endif

// The fast kernels stand for the reference pass only when every offset's
// entry equals that of its mirror in the first quadrant, the red ramp is the
// blue one with red and blue swapped, and out-of-range offsets draw black.
static bool TablesHaveFastShape(const int *lightMap, const uint32_t *blueRamp,
                                const uint32_t *redRamp)
{
    for (int e = 0; e < RAMP_SIZE; e++)
        if (redRamp[e] != SwapRedBlue(blueRamp[e]))
            return false;
    if (blueRamp[lightMap[0]] != 0 || redRamp[lightMap[0]] != 0)
        return false;
    for (int ny = -127; ny <= 127; ny++) {
        for (int nx = -127; nx <= 127; nx++) {
            int at = (ny + 128) * LIGHT_MAP_SIZE + (nx + 128);
            int mirror = ((ny < 0 ? -ny : ny) + 128) * LIGHT_MAP_SIZE + ((nx < 0 ? -nx : nx) + 128);
            if (lightMap[at] < 0 || lightMap[at] >= RAMP_SIZE || lightMap[at] != lightMap[mirror])
                return false;
        }
    }
    return true;
}

// lit[a * 128 + b] = blueRamp[lightMap entry of offset (b, a)], a, b in 0..127.
void PrepareFastShade(const int *lightMap, const uint32_t *blueRamp, const uint32_t *redRamp,
                      FastShade *fast)
{
    for (int a = 0; a < LIT_QUADRANT; a++)
        for (int b = 0; b < LIT_QUADRANT; b++)
            fast->lit[a * LIT_QUADRANT + b] =
                blueRamp[lightMap[(a + 128) * LIGHT_MAP_SIZE + (b + 128)]];
    fast->level =
        TablesHaveFastShape(lightMap, blueRamp, redRamp) ? DetectShadeLevel() : SHADE_SCALAR;
    fast->swappedRamps = false;
    if (fast->level == SHADE_AVX2 && !ComputesColoursAvx2(fast))
        fast->level = SHADE_SSE2;
    fast->slopeMap = NULL;
    fast->slopeRows = 0;
    fast->slopeColumns = 0;
}

static inline int Slope(uint32_t to, uint32_t from)
{
    return (int)(to >> 16) - (int)(from >> 16);
}

static void ClearTiles(int width, int height, FastShade *fast)
{
    int tiles = (height + TILE_HEIGHT - 1) / TILE_HEIGHT * TILE_COLUMNS;
    for (int t = 0; t < tiles; t++) {
        fast->tileLeft[t] = width + MAX_SLOPE;
        fast->tileRight[t] = -MAX_SLOPE;
        fast->tileTop[t] = height + MAX_SLOPE;
        fast->tileBottom[t] = -MAX_SLOPE;
    }
}

static inline void Widen(int *low, int *high, int v)
{
    *low = v < *low ? v : *low;
    *high = v > *high ? v : *high;
}

void PrepareSlopes(const uint32_t *heightMap, int width, int height, FastShade *fast)
{
    fast->slopeMap = NULL;
    fast->slopeRows = 0;
    fast->slopeColumns = 0;
    if (width > FRAME_WIDTH || height > FRAME_HEIGHT)
        return;
    ClearTiles(width, height, fast);
    for (int y = 1; y < height - 1; y++) {
        const uint32_t *row = heightMap + y * width;
        uint32_t *centres = fast->litCentres + y * width;
        for (int x = 1; x < width - 1; x++) {
            int dx = Slope(row[x + 1], row[x - 1]);
            int dy = Slope(row[x + width], row[x - width]);
            bool peak = row[x] == HEIGHT_ENTRY_PEAK;
            centres[x] =
                ((uint32_t)(y + dy) << 16) | ((uint32_t)(x + (peak ? PEAK_SLOPE : dx)) & 0xFFFFu);
            if (peak)
                continue;
            int t = y / TILE_HEIGHT * TILE_COLUMNS + x / TILE_WIDTH;
            Widen(&fast->tileLeft[t], &fast->tileRight[t], x + dx);
            Widen(&fast->tileTop[t], &fast->tileBottom[t], y + dy);
        }
    }
    fast->slopeMap = heightMap;
    fast->slopeRows = height;
    fast->slopeColumns = width;
}

static inline int Near(int low, int high, int light)
{
    return low <= light + 127 && high >= light - 127;
}

// One run per tile column whose box is within reach, neighbours merged.
static void RunsOfTiles(const FastShade *fast, int y, int width, int lightX, int lightY,
                        LitRuns *runs)
{
    int tileRow = y / TILE_HEIGHT * TILE_COLUMNS;
    const int *left = fast->tileLeft + tileRow;
    const int *right = fast->tileRight + tileRow;
    const int *upper = fast->tileTop + tileRow;
    const int *lower = fast->tileBottom + tileRow;
    int columns = (width + TILE_WIDTH - 1) / TILE_WIDTH;
    runs->count = 0;
    for (int c = 0; c < columns; c++) {
        if (!Near(left[c], right[c], lightX) || !Near(upper[c], lower[c], lightY))
            continue;
        int n = runs->count;
        if (n > 0 && runs->last[n - 1] == c * TILE_WIDTH - 1) {
            runs->last[n - 1] = c * TILE_WIDTH + TILE_WIDTH - 1;
            continue;
        }
        runs->first[n] = c * TILE_WIDTH;
        runs->last[n] = c * TILE_WIDTH + TILE_WIDTH - 1;
        runs->count = n + 1;
    }
}

// Without a map's tiles: the columns within 127 + MAX_SLOPE of the light,
// for rows within as much.
static void RunOfReach(int y, int lightX, int lightY, LitRuns *runs)
{
    const int reach = 127 + MAX_SLOPE;
    int top = y - y % TILE_HEIGHT;
    runs->count = 0;
    if (top > lightY + reach || top + TILE_HEIGHT - 1 < lightY - reach)
        return;
    runs->first[0] = lightX - reach;
    runs->last[0] = lightX + reach;
    runs->count = 1;
}

void FindLitRuns(const FastShade *fast, const uint32_t *heightMap, int y, int width, int height,
                 int lightX, int lightY, LitRuns *runs)
{
    if (HasSlopes(fast, heightMap, width, height))
        RunsOfTiles(fast, y, width, lightX, lightY, runs);
    else
        RunOfReach(y, lightX, lightY, runs);
    // Within the interior columns: a run of tiles there can only empty in a
    // frame narrower than 3 pixels, whose runs all do, and the run of reach
    // where the light is that far beside the frame.
    int n = runs->count;
    if (n > 0 && runs->first[0] < 1)
        runs->first[0] = 1;
    if (n > 0 && runs->last[n - 1] > width - 2)
        runs->last[n - 1] = width - 2;
    if (n > 0 && runs->first[0] > runs->last[n - 1])
        runs->count = 0;
}

#ifdef QEV_SSE2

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
static void ShadeRunSse2(const uint32_t *row, int x, int last, int width, int lightX, int nyBase,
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

#else

// Without SSE2 (WebAssembly without SIMD), one pixel at a time.
static void ShadeRunSse2(const uint32_t *row, int x, int last, int width, int lightX, int nyBase,
                         const FastShade *fast, uint32_t *out)
{
    for (; x <= last; x++)
        out[x] = ShadeLitPixel(row, x, width, x - lightX, nyBase, fast->lit);
}

#endif

void ShadeFrameSse2(const uint32_t *heightMap, int width, int height, int lightX, int lightY,
                    const FastShade *fast, uint32_t *pixels)
{
    LitRuns runs;
    for (int y = 1; y < height - 1; y++) {
        if (StartsTileRow(y))
            FindLitRuns(fast, heightMap, y, width, height, lightX, lightY, &runs);
        uint32_t *out = pixels + y * width;
        ClearOutsideRuns(&runs, width, out);
        for (int i = 0; i < runs.count; i++)
            ShadeRunSse2(heightMap + y * width, runs.first[i], runs.last[i], width, lightX,
                         y - lightY, fast, out);
    }
}
