// The screensaver's reading of Windows' arguments and the frame's place on
// a monitor or a preview.
#include <gtest/gtest.h>

#include <vector>

#include "saverframe.h"

namespace {

// Two table-driven tests, one for ReadSaverArguments and one for FitFrame. Each row holds an input
// and the result wanted, and a loop feeds it to the function and compares field by field. The
// checks are EXPECTs that print their input, so one wrong row is named and the rest still run.
struct ArgumentsCase {
    std::vector<const char *> args;
    SaverMode mode;
    // The window number given after the mode, or 0 when the arguments carry none.
    uintptr_t window;
};

TEST(SaverArguments, ReadsWhatWindowsWrites)
{
    const ArgumentsCase cases[] = {
        {{}, SAVER_CONFIGURE, 0},
        {{"/s"}, SAVER_SHOW, 0},
        {{"/S"}, SAVER_SHOW, 0},
        {{"-s"}, SAVER_SHOW, 0},
        {{"/p", "1234"}, SAVER_PREVIEW, 1234},
        {{"/P:98765"}, SAVER_PREVIEW, 98765},
        {{"/c"}, SAVER_CONFIGURE, 0},
        {{"/c:4242"}, SAVER_CONFIGURE, 4242},
        {{"/C", "17"}, SAVER_CONFIGURE, 17},
        // A preview needs its host; nothing else is guessed.
        {{"/p"}, SAVER_BAD_USAGE, 0},
        {{"/p", "12x"}, SAVER_BAD_USAGE, 0},
        {{"/p", "-5"}, SAVER_BAD_USAGE, 0},
        {{"/p:"}, SAVER_BAD_USAGE, 0},
        {{"/s", "1"}, SAVER_BAD_USAGE, 0},
        {{"/x"}, SAVER_BAD_USAGE, 0},
        {{"/save"}, SAVER_BAD_USAGE, 0},
        {{"s"}, SAVER_BAD_USAGE, 0},
        {{"/"}, SAVER_BAD_USAGE, 0},
        {{"/p", "1", "2"}, SAVER_BAD_USAGE, 0},
    };
    for (const ArgumentsCase &c : cases) {
        // The program's name fills argv[0], so a row's own arguments start at index 1 and an empty
        // row gives an argc of 1.
        std::vector<char *> argv = {const_cast<char *>("qev-demo.scr")};
        for (const char *a : c.args)
            argv.push_back(const_cast<char *>(a));
        SaverStart start = ReadSaverArguments((int)argv.size(), argv.data());
        std::string shown;
        for (const char *a : c.args)
            shown += std::string(" ") + a;
        EXPECT_EQ(start.mode, c.mode) << "arguments:" << shown;
        // The window is left unchecked for bad usage, so the 0 in those rows asks nothing of the
        // reader.
        if (c.mode != SAVER_BAD_USAGE) {
            EXPECT_EQ(start.window, c.window) << "arguments:" << shown;
        }
    }
}

struct FitCase {
    int width, height;
    FramePlace expected;
};

TEST(SaverPlace, WholeScaleCentredElseShrunkToFit)
{
    // For 2560 x 1440 the width holds 3 frames but the height only 2, so the scale is 2: 1600 x
    // 1200, with margins 960 / 2 = 480 and 240 / 2 = 120. Odd margins round down: 1599 - 800
    // leaves 799, so x is 399. When shrinking, 152 x 112 is bound by its height: 112 * 800 / 600
    // gives width 149.
    const FitCase cases[] = {
        {800, 600, {0, 0, 800, 600}},
        {1920, 1080, {560, 240, 800, 600}},
        {1600, 1200, {0, 0, 1600, 1200}},
        {2560, 1440, {480, 120, 1600, 1200}},
        {3840, 2160, {720, 180, 2400, 1800}},
        {1599, 1199, {399, 299, 800, 600}},
        // Smaller than the frame: the preview's little screen, a tall or a
        // wide one, keeps the frame's shape.
        {152, 112, {1, 0, 149, 112}},
        {400, 600, {0, 150, 400, 300}},
        {799, 600, {0, 0, 799, 599}},
        {0, 600, {0, 0, 0, 0}},
        {800, -1, {0, 0, 0, 0}},
    };
    for (const FitCase &c : cases) {
        FramePlace r = FitFrame(c.width, c.height);
        EXPECT_EQ(r.x, c.expected.x) << c.width << " x " << c.height;
        EXPECT_EQ(r.y, c.expected.y) << c.width << " x " << c.height;
        EXPECT_EQ(r.width, c.expected.width) << c.width << " x " << c.height;
        EXPECT_EQ(r.height, c.expected.height) << c.width << " x " << c.height;
    }
}

}  // namespace
