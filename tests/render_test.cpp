// The bump renderer against values worked out by hand: colour packing, the
// light map and ramps, the light's path and the shading rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "builttables.h"
#include "render/fastshade.h"

namespace {

TEST(RgbToInt, PacksRedGreenBlueFromHighToLowByte)
{
    EXPECT_EQ(RgbToInt(1, 2, 3), 0x00010203u);
    EXPECT_EQ(RgbToInt(255, 0, 0), 0x00FF0000u);
    EXPECT_EQ(RgbToInt(0, 0, 255), 0x000000FFu);
}

TEST(LightMap, TellingEntriesFallLinearlyWithDistance)
{
    struct Case {
        int column, row, value;
    } cases[] = {
        {128, 128, 255}, {0, 0, 0},       {255, 128, 76},  {0, 128, 74},   {192, 128, 164},
        {129, 128, 253}, {128, 130, 252}, {138, 128, 240}, {128, 78, 184}, {228, 128, 114},
        {128, 1, 76},    {128, 0, 74},    {255, 255, 1},
    };
    const int *map = BuiltTables().lightMap;
    for (const Case &c : cases)
        EXPECT_EQ(map[c.row * LIGHT_MAP_SIZE + c.column], c.value)
            << "column " << c.column << " row " << c.row;
}

TEST(FastShade, BuiltTablesAllowTheFastKernels)
{
    EXPECT_EQ(BuiltTables().fast.level, DetectShadeLevel());
}

TEST(FastShade, TablesWithoutTheSymmetryKeepThePlainPass)
{
    static DemoTables t;
    BuildLightMap(t.lightMap);
    BuildRamps(t.blueRamp, t.redRamp);
    t.lightMap[(128 - 5) * LIGHT_MAP_SIZE + 128 + 7]++;
    PrepareFastShade(t.lightMap, t.blueRamp, t.redRamp, &t.fast);
    EXPECT_EQ(t.fast.level, SHADE_SCALAR);
    BuildLightMap(t.lightMap);
    t.redRamp[200] ^= 1;
    PrepareFastShade(t.lightMap, t.blueRamp, t.redRamp, &t.fast);
    EXPECT_EQ(t.fast.level, SHADE_SCALAR);
}

// A light map with the mirror symmetry that is not the built formula: the
// 128-bit, AVX2 and AVX-512 kernels, which compute the formula, stand aside
// for the kernel that looks colours up, and the frame is still the plain
// pass's.
TEST(FastShade, TablesTheArithmeticMissesKeepTheLookUpKernel)
{
    static DemoTables t;
    BuildLightMap(t.lightMap);
    BuildRamps(t.blueRamp, t.redRamp);
    for (int row : {128 - 5, 128 + 5})
        for (int column : {128 - 7, 128 + 7})
            t.lightMap[row * LIGHT_MAP_SIZE + column] -= 20;
    PrepareFastShade(t.lightMap, t.blueRamp, t.redRamp, &t.fast);
    EXPECT_EQ(t.fast.level, std::min(DetectShadeLevel(), SHADE_128));
    EXPECT_FALSE(t.fast.computes128);

    const int W = 40, H = 30;
    std::vector<uint32_t> heights((size_t)W * H, 100 * GREY_WORD);
    std::vector<uint32_t> fast((size_t)W * H), plain((size_t)W * H);
    PrepareSlopes(heights.data(), W, H, &t.fast);
    ShadeFrame(heights.data(), W, H, 20 - 7, 15 - 5, t.lightMap, t.blueRamp, t.redRamp, &t.fast,
               fast.data());
    ShadeFrameScalar(heights.data(), W, H, 20 - 7, 15 - 5, t.lightMap, t.blueRamp, t.redRamp,
                     plain.data());
    for (int y = 1; y < H - 1; y++)
        for (int x = 1; x < W - 1; x++)
            ASSERT_EQ(fast[y * W + x], plain[y * W + x]) << "pixel (" << x << ", " << y << ")";
    EXPECT_EQ(fast[15 * W + 20], t.blueRamp[t.lightMap[(128 + 5) * LIGHT_MAP_SIZE + 128 + 7]]);
}

TEST(LightMap, EveryEntryIsAValidRampIndex)
{
    const int *map = BuiltTables().lightMap;
    for (int i = 0; i < LIGHT_MAP_SIZE * LIGHT_MAP_SIZE; i++) {
        ASSERT_GE(map[i], 0) << i;
        ASSERT_LE(map[i], 255) << i;
    }
}

TEST(Ramps, ThreeBandsFromBlackThroughFullChannelTowardsWhite)
{
    struct Case {
        int index;
        uint32_t blue, red;
    } cases[] = {
        {0, 0x000000, 0x000000},   {63, 0x000000, 0x000000},  {64, 0x000000, 0x000000},
        {65, 0x000004, 0x040000},  {127, 0x0000FC, 0xFC0000}, {128, 0x0000FF, 0xFF0000},
        {129, 0x0202FF, 0xFF0202}, {226, 0xC4C4FF, 0xFFC4C4}, {255, 0xFEFEFF, 0xFFFEFE},
    };
    const DemoTables &t = BuiltTables();
    for (const Case &c : cases) {
        EXPECT_EQ(t.blueRamp[c.index], c.blue) << "blue " << c.index;
        EXPECT_EQ(t.redRamp[c.index], c.red) << "red " << c.index;
    }
}

// For a display with red in the low byte: each entry's red and blue trade
// places, and the fast kernels still take the tables.
TEST(Ramps, SwappedChannelsKeepTheFastShape)
{
    static DemoTables t;
    BuildLightMap(t.lightMap);
    BuildRamps(t.blueRamp, t.redRamp);
    SwapRampChannels(t.blueRamp, t.redRamp);
    EXPECT_EQ(t.blueRamp[65], 0x040000u);
    EXPECT_EQ(t.blueRamp[226], 0xFFC4C4u);
    EXPECT_EQ(t.redRamp[128], 0x0000FFu);
    EXPECT_EQ(t.redRamp[255], 0xFEFEFFu);
    EXPECT_EQ(t.redRamp[10], 0u);
    PrepareFastShade(t.lightMap, t.blueRamp, t.redRamp, &t.fast);
    EXPECT_EQ(t.fast.level, DetectShadeLevel());
}

TEST(LightPath, FirstUpdatesCircleFromTheRightOfTheCentre)
{
    LightPath path;
    InitLightPath(&path);
    const int expected[][2] = {{719, 245}, {719, 252}, {719, 259}};
    for (const auto &e : expected) {
        int x = 0, y = 0;
        AdvanceLight(&path, FRAME_WIDTH, FRAME_HEIGHT, &x, &y);
        EXPECT_EQ(x, e[0]);
        EXPECT_EQ(y, e[1]);
    }
    EXPECT_EQ(path.angle, (float)((double)(float)((double)(float)(0.0 + 0.05) + 0.05) + 0.05));
}

// Update numbers (1-based) on which each step changes sign, as single-precision
// scales against double bounds give them.
TEST(LightPath, ScalesTurnBackOnTheUpdatesSinglePrecisionGives)
{
    LightPath path;
    InitLightPath(&path);
    std::vector<int> turnsX, turnsY;
    for (int update = 1; update <= 600; update++) {
        float stepX = path.stepX, stepY = path.stepY;
        int x, y;
        AdvanceLight(&path, FRAME_WIDTH, FRAME_HEIGHT, &x, &y);
        if (path.stepX != stepX)
            turnsX.push_back(update);
        if (path.stepY != stepY)
            turnsY.push_back(update);
    }
    EXPECT_EQ(turnsX, (std::vector<int>{51, 353}));
    EXPECT_EQ(turnsY, (std::vector<int>{251, 553}));
}

TEST(LightPath, StaysInsideTheFrameOverLongRuns)
{
    LightPath path;
    InitLightPath(&path);
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
    for (int update = 0; update < 200000; update++) {
        int x, y;
        AdvanceLight(&path, FRAME_WIDTH, FRAME_HEIGHT, &x, &y);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
        ASSERT_GE(path.scaleX, 0.697f);
        ASSERT_LE(path.scaleX, 1.303f);
    }
    EXPECT_GE(minX, 139);
    EXPECT_LE(maxX, 781);
    EXPECT_GE(minY, 104);
    EXPECT_LE(maxY, 585);
}

TEST(LightPath, AngleStopsAdvancingAtTwoToTheTwentieth)
{
    LightPath path;
    InitLightPath(&path);
    path.angle = 1048576.0f;
    int x, y;
    AdvanceLight(&path, FRAME_WIDTH, FRAME_HEIGHT, &x, &y);
    EXPECT_EQ(path.angle, 1048576.0f);
    path.angle = 1048575.875f;
    AdvanceLight(&path, FRAME_WIDTH, FRAME_HEIGHT, &x, &y);
    EXPECT_EQ(path.angle, 1048575.9375f) << "just below, a step still rounds up";
}

// The cosine of the float angle (Linux) or of the double sum before it is
// stored (Windows): the two paths agree for thousands of updates, and where
// a column lands within a few thousandths of a pixel boundary they part by
// one column and meet again on the next update.
TEST(LightPath, BothRoundingsAgreeOnRowsAndDifferByAtMostOneColumn)
{
    struct Difference {
        int update, linuxX, windowsX, y;
    } const expected[] = {
        {3629, 659, 658, 159},
        {4569, 196, 197, 466},
        {5248, 342, 343, 146},
    };
    LightPath linux, windows;
    InitLightPath(&linux);
    InitLightPath(&windows);
    std::vector<Difference> seen;
    for (int update = 1; update <= 20000; update++) {
        int lx, ly, wx, wy;
        AdvanceLightWith(&linux, FRAME_WIDTH, FRAME_HEIGHT, &lx, &ly, false);
        AdvanceLightWith(&windows, FRAME_WIDTH, FRAME_HEIGHT, &wx, &wy, true);
        ASSERT_EQ(ly, wy) << update;
        ASSERT_LE(std::abs(lx - wx), 1) << update;
        if (lx != wx)
            seen.push_back({update, lx, wx, ly});
    }
    ASSERT_GE(seen.size(), 3u);
    EXPECT_LT(seen.size(), 100u) << "rare, not systematic";
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(seen[i].update, expected[i].update);
        EXPECT_EQ(seen[i].linuxX, expected[i].linuxX);
        EXPECT_EQ(seen[i].windowsX, expected[i].windowsX);
        EXPECT_EQ(seen[i].y, expected[i].y);
    }
}

// A small frame for the shading rules; every pixel starts as SENTINEL.
const uint32_t SENTINEL = 0x00ABCDEFu;

struct SmallFrame {
    int width, height;
    std::vector<uint32_t> heights;
    std::vector<uint32_t> pixels;
};

SmallFrame Flat(int width, int height, int grey)
{
    SmallFrame f{width, height, std::vector<uint32_t>((size_t)width * height, grey * GREY_WORD),
                 std::vector<uint32_t>((size_t)width * height, SENTINEL)};
    return f;
}

void SetHeight(SmallFrame &f, int x, int y, int grey)
{
    f.heights[(size_t)y * f.width + x] = (uint32_t)grey * GREY_WORD;
}

uint32_t Pixel(const SmallFrame &f, int x, int y)
{
    return f.pixels[(size_t)y * f.width + x];
}

// Each rule holds for every kernel the program may run.
class ShadeRules : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override
    {
        if (GetParam() > DetectShadeLevel())
            GTEST_SKIP() << "this processor lacks the kernel's instructions";
    }
    void Shade(SmallFrame &f, int lightX, int lightY)
    {
        const DemoTables &t = BuiltTables();
        static FastShade fast;
        fast = t.fast;
        fast.level = GetParam();
        PrepareSlopes(f.heights.data(), f.width, f.height, &fast);
        ShadeFrame(f.heights.data(), f.width, f.height, lightX, lightY, t.lightMap, t.blueRamp,
                   t.redRamp, &fast, f.pixels.data());
    }
};

std::string KernelName(const ::testing::TestParamInfo<int> &info)
{
    const char *const names[] = {"Scalar", "Simd128", "Avx2", "Avx512"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Kernels, ShadeRules,
                         ::testing::Values(SHADE_SCALAR, SHADE_128, SHADE_AVX2, SHADE_AVX512),
                         KernelName);

// Flat ground lit from (400, 300): a red spot, black once an offset reaches
// 128 either way (-128 counts as out of range).
TEST_P(ShadeRules, FlatGroundDrawsARedSpotAroundTheLight)
{
    SmallFrame f = Flat(FRAME_WIDTH, FRAME_HEIGHT, 0);
    Shade(f, 400, 300);
    struct Case {
        int x, y;
        uint32_t colour;
    } cases[] = {
        {400, 300, 0xFFFEFE}, {527, 300, 0x300000}, {528, 300, 0x000000}, {273, 300, 0x300000},
        {272, 300, 0x000000}, {400, 427, 0x300000}, {400, 428, 0x000000}, {400, 172, 0x000000},
        {401, 300, 0xFFFAFA}, {527, 427, 0x000000}, {1, 1, 0x000000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Pixel(f, c.x, c.y), c.colour) << c.x << "," << c.y;
}

// Height 100 at the light, neighbours 90 and 110 across: offset (20, 0) reads
// light-map entry 226, blue ramp (196, 196, 255).
TEST_P(ShadeRules, HorizontalSlopeShiftsTheLightMapColumn)
{
    SmallFrame f = Flat(5, 5, 100);
    SetHeight(f, 1, 2, 90);
    SetHeight(f, 3, 2, 110);
    Shade(f, 2, 2);
    EXPECT_EQ(Pixel(f, 2, 2), 0xC4C4FFu);
}

TEST_P(ShadeRules, VerticalSlopeShiftsTheLightMapRow)
{
    SmallFrame f = Flat(5, 5, 100);
    SetHeight(f, 2, 1, 110);
    SetHeight(f, 2, 3, 90);
    Shade(f, 2, 2);
    EXPECT_EQ(Pixel(f, 2, 2), 0xC4C4FFu) << "dy -20: entry (108, 128), also 226";
    Shade(f, 2, 2 + 107);
    EXPECT_EQ(Pixel(f, 2, 2), 0x000030u) << "ny -127: row 1, distance 127, entry 76";
    Shade(f, 2, 2 + 108);
    EXPECT_EQ(Pixel(f, 2, 2), 0u) << "ny -128 is out of range";
}

// A peak is black under any light, yet its height 255 still shapes its
// neighbours: pixel 5 has dx = 10 - 255 = -245, which the light at x = -240
// cancels exactly.
TEST_P(ShadeRules, PeaksStayBlackButTheirHeightShapesNeighbours)
{
    SmallFrame f = Flat(9, 3, 10);
    SetHeight(f, 4, 1, 255);
    for (int lx = -300; lx <= 300; lx += 7) {
        Shade(f, lx, 1);
        ASSERT_EQ(Pixel(f, 4, 1), 0u) << lx;
    }
    Shade(f, -240, 1);
    EXPECT_EQ(Pixel(f, 5, 1), 0xFEFEFFu);
    EXPECT_EQ(Pixel(f, 3, 1), 0u) << "dx +245 is out of range";
}

TEST_P(ShadeRules, RampChosenByTheWholeEntry)
{
    SmallFrame f = Flat(3, 3, 0);
    struct Case {
        uint32_t entry, colour;
    } cases[] = {
        {0x000000u, 0xFFFEFEu},  // height 0: red ramp
        {0x010101u, 0xFEFEFFu},  // height 1: blue ramp
        {0xFEFEFEu, 0xFEFEFFu},  // height 254: blue ramp
        {0xFFFFFFu, 0x000000u},  // height 255: black
    };
    for (const Case &c : cases) {
        std::fill(f.heights.begin(), f.heights.end(), c.entry);
        Shade(f, 1, 1);
        EXPECT_EQ(Pixel(f, 1, 1), c.colour) << std::hex << c.entry;
    }
}

TEST_P(ShadeRules, OutermostRowsAndColumnsAreNeverWritten)
{
    SmallFrame f = Flat(40, 30, 0);
    Shade(f, 20, 15);
    for (int y = 0; y < f.height; y++) {
        for (int x = 0; x < f.width; x++) {
            bool border = x == 0 || y == 0 || x == f.width - 1 || y == f.height - 1;
            if (border)
                ASSERT_EQ(Pixel(f, x, y), SENTINEL) << x << "," << y;
            else
                ASSERT_NE(Pixel(f, x, y), SENTINEL) << x << "," << y;
        }
    }
}

}  // namespace
