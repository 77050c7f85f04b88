// The fast shading kernels against the plain reference pass: whole buffers,
// border included, over height maps that exercise every rule and over light
// positions along the path, at its extremes and near or beyond the edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "benchmaps.h"
#include "builttables.h"
#include "defaultpicture.h"
#include "render/fastshade.h"

namespace {

typedef std::vector<uint32_t> Words;

const uint32_t SENTINEL = 0x00C0FFEEu;

struct HeightMap {
    std::string name;
    int width, height;
    Words words;
};

Words FromBytes(const std::vector<uint8_t> &bytes)
{
    Words w(bytes.size());
    for (size_t i = 0; i < bytes.size(); i++)
        w[i] = bytes[i] * GREY_WORD;
    return w;
}

// Uniform noise of the given size, drawn from `random`.
HeightMap NoiseMap(const char *name, int width, int height, std::mt19937 &random)
{
    HeightMap m{name, width, height, Words((size_t)width * height)};
    for (uint32_t &w : m.words)
        w = (random() & 0xFF) * GREY_WORD;
    return m;
}

std::vector<HeightMap> FrameSizedMaps()
{
    const int W = FRAME_WIDTH, H = FRAME_HEIGHT, N = W * H;
    std::mt19937 random(2024);
    std::vector<uint8_t> flat0(N, 0), noise(N), steps(N), peaks(N, 90), picture(N), binary(N),
        terrain(N);
    for (int i = 0; i < N; i++) {
        noise[i] = (uint8_t)(random() & 0xFF);
        binary[i] = (random() & 1) ? 255 : 0;
        int x = i % W, y = i / W;
        steps[i] = ((x / 3 + y / 5) & 1) ? 255 : 0;
        if ((x * 7 + y * 3) % 11 == 0)
            peaks[i] = 255;
        else if ((x + y) % 13 == 0)
            peaks[i] = 0;
    }
    DrawDefaultHeightMap(picture.data());
    DrawRoughTerrain(terrain.data());
    return {
        {"flat ground", W, H, FromBytes(flat0)},     {"noise", W, H, FromBytes(noise)},
        {"steps of 255", W, H, FromBytes(steps)},    {"peaks and pits", W, H, FromBytes(peaks)},
        {"ground or peak", W, H, FromBytes(binary)}, {"default picture", W, H, FromBytes(picture)},
        {"rough terrain", W, H, FromBytes(terrain)},
    };
}

// Light positions: along the path (every 13th of its first 1300 steps, which
// cover both scales' extremes), at and beyond the window's edges, and just
// inside and outside the reach of the steepest slope, 127 + 255 pixels past
// the interior's edges, the bound without a map's tiles.
std::vector<std::pair<int, int>> LightPositions()
{
    const int reach = 127 + MAX_SLOPE;
    std::vector<std::pair<int, int>> lights = {
        {0, 0},
        {799, 599},
        {0, 599},
        {799, 0},
        {139, 104},
        {781, 585},
        {-127, 300},
        {-300, 300},
        {926, 300},
        {400, -127},
        {400, 726},
        {1200, -400},
        {1 - reach, 300},
        {-reach, 300},
        {798 + reach, 300},
        {799 + reach, 300},
        {400, 1 - reach},
        {400, -reach},
        {400, 598 + reach},
        {400, 599 + reach},
        {1 - reach, 1 - reach},
        {798 + reach, 598 + reach},
        {-100000, 300},
        {400, 100000},
    };
    LightPath path;
    InitLightPath(&path);
    for (int update = 1; update <= 1300; update++) {
        int x, y;
        AdvanceLight(&path, FRAME_WIDTH, FRAME_HEIGHT, &x, &y);
        if (update % 13 == 0)
            lights.push_back({x, y});
    }
    return lights;
}

Words Reference(const HeightMap &m, int lightX, int lightY, const DemoTables &t = BuiltTables())
{
    Words out((size_t)m.width * m.height, SENTINEL);
    ShadeFrameScalar(m.words.data(), m.width, m.height, lightX, lightY, t.lightMap, t.blueRamp,
                     t.redRamp, out.data());
    return out;
}

// Level SHADE_128 with its lookup kernel, which stands in for the 128-bit
// one where that one's arithmetic misses the tables.
const int LOOKUP = SHADE_AVX512 + 1;

int LevelOf(int kernel)
{
    return kernel == LOOKUP ? SHADE_128 : kernel;
}

// The kernel set up for map m; bounded: with the map's slopes, as the
// program runs it. One set-up serves every light on that map.
const FastShade *Prepared(const HeightMap &m, int kernel, bool bounded,
                          const DemoTables &t = BuiltTables())
{
    static FastShade fast;
    fast = t.fast;
    fast.level = LevelOf(kernel);
    if (kernel == LOOKUP)
        fast.computes128 = false;
    if (bounded)
        PrepareSlopes(m.words.data(), m.width, m.height, &fast);
    return &fast;
}

// The frame is written `shift` words into its buffer, so that its rows start
// at every alignment a vector store may meet.
Words Fast(const HeightMap &m, int lightX, int lightY, const FastShade *fast, int shift = 0,
           const DemoTables &t = BuiltTables())
{
    Words buffer((size_t)m.width * m.height + (size_t)shift, SENTINEL);
    ShadeFrame(m.words.data(), m.width, m.height, lightX, lightY, t.lightMap, t.blueRamp, t.redRamp,
               fast, buffer.data() + shift);
    return Words(buffer.begin() + shift, buffer.end());
}

::testing::AssertionResult SameWords(const Words &got, const Words &want, int width)
{
    for (size_t i = 0; i < want.size(); i++)
        if (got[i] != want[i])
            return ::testing::AssertionFailure()
                   << "pixel (" << i % width << ", " << i / width << "): " << std::hex << got[i]
                   << " instead of " << want[i];
    return ::testing::AssertionSuccess();
}

class FastKernel : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override
    {
        if (LevelOf(GetParam()) > DetectShadeLevel())
            GTEST_SKIP() << "this processor lacks the kernel's instructions";
    }
};

std::string KernelName(const ::testing::TestParamInfo<int> &info)
{
    const char *const names[] = {"Scalar", "Simd128", "Avx2", "Avx512", "Lookup"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Kernels, FastKernel,
                         ::testing::Values(LOOKUP, SHADE_128, SHADE_AVX2, SHADE_AVX512),
                         KernelName);

// On every target the build makes (x86, arm64 through SIMDe's NEON,
// WebAssembly SIMD) the 128-bit kernel's arithmetic gives the tables'
// colours, in either byte order of the ramps, so that level SHADE_128
// computes them rather than looking them up.
TEST(Kernel128, ComputesTheTablesColoursOnThisTarget)
{
    if (DetectShadeLevel() < SHADE_128)
        GTEST_SKIP() << "this target has no 128-bit kernel";
    EXPECT_TRUE(BuiltTables().fast.computes128);
    EXPECT_FALSE(BuiltTables().fast.swappedRamps);
    static DemoTables swapped;
    BuildLightMap(swapped.lightMap);
    BuildRamps(swapped.blueRamp, swapped.redRamp);
    SwapRampChannels(swapped.blueRamp, swapped.redRamp);
    PrepareFastShade(swapped.lightMap, swapped.blueRamp, swapped.redRamp, &swapped.fast);
    EXPECT_TRUE(swapped.fast.computes128);
    EXPECT_TRUE(swapped.fast.swappedRamps);
}

TEST_P(FastKernel, EqualsTheReferenceOnWholeFrames)
{
    static const std::vector<HeightMap> maps = FrameSizedMaps();
    static const std::vector<std::pair<int, int>> lights = LightPositions();
    for (bool bounded : {true, false}) {
        for (const HeightMap &m : maps) {
            const FastShade *fast = Prepared(m, GetParam(), bounded);
            for (const auto &light : lights)
                ASSERT_TRUE(SameWords(Fast(m, light.first, light.second, fast),
                                      Reference(m, light.first, light.second), m.width))
                    << m.name << ", light (" << light.first << ", " << light.second << ")"
                    << (bounded ? ", slope bounds" : "");
        }
    }
}

// Narrow and odd-sized maps put pixels in the partial vectors at row ends;
// maps of fewer than 3 rows or columns have no interior at all. Wider ones
// give spans of every count of whole blocks and every remainder, about the
// 128-bit kernel's few blocks of light values computed ahead of their colours.
std::vector<int> RowLengths()
{
    std::vector<int> widths;
    for (int width = 1; width <= 40; width++)
        widths.push_back(width);
    for (int width = 47; width <= 160; width += 7)
        widths.push_back(width);
    return widths;
}

TEST_P(FastKernel, EqualsTheReferenceOnEveryRowLength)
{
    std::mt19937 random(7);
    for (int width : RowLengths()) {
        for (int height : {1, 2, 3, 4, 9}) {
            HeightMap m{"noise", width, height, Words((size_t)width * height)};
            for (uint32_t &w : m.words) {
                unsigned r = random() % 6;
                w = (r == 0 ? 0 : r == 1 ? 255 : random() & 0xFF) * GREY_WORD;
            }
            for (bool bounded : {true, false}) {
                const FastShade *fast = Prepared(m, GetParam(), bounded);
                for (int lx = -140; lx <= width + 140; lx += 9)
                    for (int ly : {-130, 0, height / 2, height + 120})
                        ASSERT_TRUE(SameWords(Fast(m, lx, ly, fast), Reference(m, lx, ly), width))
                            << width << " x " << height << ", light (" << lx << ", " << ly << ")"
                            << (bounded ? ", slope bounds" : "");
            }
        }
    }
}

// The AVX2 kernel starts a row's shading up to 15 pixels early so that its
// stores are aligned and ends it up to 15 late in whole blocks, and clears
// the rest in aligned runs: frames starting at every word of a cache line,
// with light where spans begin or end near the edges.
TEST_P(FastKernel, EqualsTheReferenceAtEveryBufferAlignment)
{
    static const std::vector<HeightMap> maps = FrameSizedMaps();
    std::vector<HeightMap> small;
    std::mt19937 random(11);
    for (int width : {5, 17, 23, 40, 61})
        small.push_back(NoiseMap("noise", width, 7, random));
    const std::pair<int, int> lights[] = {{400, 300}, {-120, 300}, {130, 20}, {790, 590}};
    for (int shift = 0; shift < 16; shift++) {
        for (const HeightMap *m : {&maps[1], &maps[5]}) {
            const FastShade *fast = Prepared(*m, GetParam(), true);
            for (const auto &light : lights)
                ASSERT_TRUE(SameWords(Fast(*m, light.first, light.second, fast, shift),
                                      Reference(*m, light.first, light.second), m->width))
                    << m->name << ", light (" << light.first << ", " << light.second << "), frame "
                    << shift << " words into its buffer";
        }
        for (const HeightMap &m : small) {
            const FastShade *fast = Prepared(m, GetParam(), true);
            for (int lx = -130; lx <= m.width + 130; lx += 3)
                ASSERT_TRUE(SameWords(Fast(m, lx, 3, fast, shift), Reference(m, lx, 3), m.width))
                    << m.width << " x 7, light (" << lx << ", 3), frame " << shift
                    << " words into its buffer";
        }
    }
}

// Flat ground with rough (noise) patches in chosen tiles of 32 x 8: one
// tile alone, two neighbours, the last and partial tile column, the last
// tile row, and a patch across tile boundaries.
struct Patch {
    int left, top, right, bottom;
};
const Patch ROUGH_PATCHES[] = {{96, 16, 127, 23},
                               {320, 160, 383, 167},
                               {768, 320, FRAME_WIDTH - 1, 327},
                               {160, 592, 191, FRAME_HEIGHT - 1},
                               {500, 300, 540, 315}};

HeightMap RoughPatches()
{
    HeightMap m{"rough patches", FRAME_WIDTH, FRAME_HEIGHT,
                Words((size_t)FRAME_WIDTH * FRAME_HEIGHT, 100 * GREY_WORD)};
    std::mt19937 random(31);
    for (const Patch &p : ROUGH_PATCHES)
        for (int y = p.top; y <= p.bottom; y++)
            for (int x = p.left; x <= p.right; x++)
                m.words[(size_t)y * m.width + x] = (random() & 0xFF) * GREY_WORD;
    return m;
}

// Where the light would stand for pixel (x, y)'s offset to be zero.
std::pair<int, int> LitCentre(const HeightMap &m, int x, int y)
{
    const uint32_t *p = m.words.data() + (size_t)y * m.width + x;
    return {x + (int)(p[1] >> 16) - (int)(p[-1] >> 16),
            y + (int)(p[m.width] >> 16) - (int)(p[-m.width] >> 16)};
}

// For each patch and the pixels around it, the lights that just reach, and
// just miss, the centre furthest out on each side (a lit pixel, not black:
// its offset is 127 on one axis and 0 on the other), and the patch's corners.
std::vector<std::pair<int, int>> LightsAtPatchEdges(const HeightMap &m)
{
    std::vector<std::pair<int, int>> lights;
    for (const Patch &p : ROUGH_PATCHES) {
        std::pair<int, int> low{1 << 20, 0}, high{-(1 << 20), 0}, top{0, 1 << 20},
            bottom{0, -(1 << 20)};
        for (int y = std::max(p.top - 1, 1); y <= std::min(p.bottom + 1, m.height - 2); y++) {
            for (int x = std::max(p.left - 1, 1); x <= std::min(p.right + 1, m.width - 2); x++) {
                if (m.words[(size_t)y * m.width + x] == HEIGHT_ENTRY_PEAK)
                    continue;
                std::pair<int, int> c = LitCentre(m, x, y);
                low = c.first < low.first ? c : low;
                high = c.first > high.first ? c : high;
                top = c.second < top.second ? c : top;
                bottom = c.second > bottom.second ? c : bottom;
            }
        }
        for (int reach : {127, 128}) {
            lights.push_back({low.first - reach, low.second});
            lights.push_back({high.first + reach, high.second});
            lights.push_back({top.first, top.second - reach});
            lights.push_back({bottom.first, bottom.second + reach});
        }
        for (int x : {p.left, p.right})
            for (int y : {p.top, p.bottom})
                lights.push_back({x, y});
    }
    return lights;
}

// The tiles' boxes bound where a pixel can be lit exactly: a light one step
// nearer or further than the edge of a rough tile's reach. There the AVX2
// kernel's 16-bit offsets are largest: the tile's other centres lie up to
// 127 + 2 * MAX_SLOPE + TILE_WIDTH from the light.
TEST_P(FastKernel, EqualsTheReferenceAtTheEdgesOfRoughTiles)
{
    const HeightMap m = RoughPatches();
    const FastShade *fast = Prepared(m, GetParam(), true);
    for (const auto &light : LightsAtPatchEdges(m))
        ASSERT_TRUE(SameWords(Fast(m, light.first, light.second, fast),
                              Reference(m, light.first, light.second), m.width))
            << "light (" << light.first << ", " << light.second << ")";
}

// Ramps with red and blue swapped, for a display with red in the low byte:
// the kernels still give the plain pass's words.
TEST_P(FastKernel, EqualsTheReferenceWithSwappedRamps)
{
    static DemoTables swapped;
    BuildLightMap(swapped.lightMap);
    BuildRamps(swapped.blueRamp, swapped.redRamp);
    SwapRampChannels(swapped.blueRamp, swapped.redRamp);
    PrepareFastShade(swapped.lightMap, swapped.blueRamp, swapped.redRamp, &swapped.fast);
    ASSERT_GE(swapped.fast.level, LevelOf(GetParam()));
    static const std::vector<HeightMap> maps = FrameSizedMaps();
    for (const HeightMap &m : maps) {
        const FastShade *fast = Prepared(m, GetParam(), true, swapped);
        for (const auto &light : {std::make_pair(400, 300), std::make_pair(139, 104)})
            ASSERT_TRUE(SameWords(Fast(m, light.first, light.second, fast, 0, swapped),
                                  Reference(m, light.first, light.second, swapped), m.width))
                << m.name << ", light (" << light.first << ", " << light.second << ")";
    }
}

// A map wider than a frame, within a frame's pixels: no slopes are kept (a
// lit centre, x + dx, would not fit its half word), and the kernels shade it
// without them.
TEST_P(FastKernel, MapsWiderThanAFrameGoWithoutSlopes)
{
    std::mt19937 random(5);
    HeightMap m = NoiseMap("wide noise", FRAME_WIDTH * 3 / 2, 40, random);
    const FastShade *fast = Prepared(m, GetParam(), true);
    EXPECT_EQ(fast->slopeMap, nullptr);
    for (int lightX : {100, 700, 1150})
        ASSERT_TRUE(SameWords(Fast(m, lightX, 20, fast), Reference(m, lightX, 20), m.width))
            << "light (" << lightX << ", 20)";
}

// Slopes prepared for one map never shade another of the same size: the
// kernels see that they are not that map's, and do without them.
TEST_P(FastKernel, SlopesOfAnotherMapAreNotUsed)
{
    static const std::vector<HeightMap> maps = FrameSizedMaps();
    const HeightMap &noise = maps[1], &picture = maps[5];
    const FastShade *fast = Prepared(noise, GetParam(), true);
    for (int lightX : {160, 400, 719})
        ASSERT_TRUE(SameWords(Fast(picture, lightX, 300, fast), Reference(picture, lightX, 300),
                              picture.width))
            << "picture shaded with the noise's slopes, light (" << lightX << ", 300)";
}

}  // namespace
