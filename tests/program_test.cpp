// The real program as a black box: qev_demo_linux run as a child process with
// the dummy video driver and the preload library in front of SDL.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include "benchmaps.h"
#include "builttables.h"
#include "childrun.h"
#include "defaultpicture.h"
#include "heightfile.h"
#include "heightmap/pcx.h"
#include "render/demoframes.h"
#include "sdlhook.h"
#include "shell/unseendriver.h"
#include "testfiles.h"

namespace {

typedef std::vector<uint32_t> Words;
typedef std::vector<std::string> Lines;

const int RUN_SECONDS = 60;
const uint32_t FRAME_WORDS = FRAME_WIDTH * FRAME_HEIGHT;

struct RunResult {
    int status;          // exit status, or 128 + the signal that ended it
    Lines log;           // the preload library's call log
    std::string output;  // what it printed on stdout
    std::string errors;  // what it, or a library in it, printed on stderr
};

class Program : public InScratchFolder {
  protected:
    // The default picture as qev.pcx in the run folder; returns its heights.
    Words WritePicture()
    {
        static uint8_t heights[FRAME_WIDTH * FRAME_HEIGHT];
        DrawDefaultHeightMap(heights);
        return WritePicture(heights);
    }

    // heights (FRAME_WIDTH * FRAME_HEIGHT) as qev.pcx; returns them as words.
    Words WritePicture(const uint8_t *heights)
    {
        std::string path = dir + "/qev.pcx";
        EXPECT_EQ(WritePcxFile(path.c_str(), heights, FRAME_WIDTH, FRAME_HEIGHT), 1);
        Words map(FRAME_WORDS);
        for (uint32_t i = 0; i < FRAME_WORDS; i++)
            map[i] = heights[i] * GREY_WORD;
        return map;
    }

    // settings: the preload library's QEV_HOOK_* values, without the prefix.
    // environment: changes after the defaults (the dummy video driver), as
    // ChildCommand takes them. The program is killed after `seconds`.
    RunResult Start(const Lines &settings, const Lines &args = Lines(),
                    const Lines &environment = Lines(), int seconds = RUN_SECONDS)
    {
        std::string logPath = dir + "/calls.log";
        std::remove(logPath.c_str());
        ChildCommand command;
        command.program = QEV_DEMO_PATH;
        command.args = args;
        command.folder = dir;
        command.seconds = seconds;
        command.environment = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                               "QEV_HOOK_LOG=" + logPath};
#ifdef QEV_DEMO_RUNNER
        // Built for another processor, the program runs under its emulator,
        // and only the program, not the emulator, takes the preload library.
        command.program = QEV_DEMO_RUNNER;
        command.args = {"-E", std::string("LD_PRELOAD=") + QEV_HOOK_PATH, QEV_DEMO_PATH};
        command.args.insert(command.args.end(), args.begin(), args.end());
#else
        command.environment.push_back(std::string("LD_PRELOAD=") + QEV_HOOK_PATH);
#endif
        for (const std::string &s : settings)
            command.environment.push_back("QEV_HOOK_" + s);
        command.environment.insert(command.environment.end(), environment.begin(),
                                   environment.end());
        ChildResult child = RunChild(command);
        if (child.timedOut)
            ADD_FAILURE() << "the program did not end within " << seconds << " s";
        RunResult run{child.status, {}, child.output, child.errors};
        Bytes logBytes = ReadBytes(logPath);
        std::istringstream log(std::string(logBytes.begin(), logBytes.end()));
        for (std::string line; std::getline(log, line);)
            run.log.push_back(line);
        return run;
    }

    Words SavedFrame()
    {
        Bytes bytes = ReadBytes(dir + "/frame.bin");
        Words frame(bytes.size() / 4);
        std::copy(bytes.begin(), bytes.begin() + frame.size() * 4, (uint8_t *)frame.data());
        return frame;
    }

    typedef std::vector<uint8_t> Bytes;
};

// The calls of one case of the list both SDL test doubles' tests read.
Lines ExpectedCalls(const std::string &name)
{
    std::vector<uint8_t> text = ReadBytes(QEV_SDL_CALLS);
    std::istringstream list(std::string(text.begin(), text.end()));
    Lines calls;
    bool inCase = false, found = false;
    for (std::string line; std::getline(list, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inCase = line == "[" + name + "]";
            found = found || inCase;
        } else if (inCase) {
            calls.push_back(line);
        }
    }
    if (!found)
        ADD_FAILURE() << QEV_SDL_CALLS << " has no case [" << name << "]";
    return calls;
}

int Count(const Lines &log, const std::string &prefix)
{
    return (int)std::count_if(log.begin(), log.end(), [&](const std::string &l) {
        return l.compare(0, prefix.size(), prefix) == 0;
    });
}

// What the renderer draws for the light's k-th position over a surface that
// held `before`.
Words RendererFrame(const Words &heightMap, int k, uint32_t before)
{
    int x, y;
    LightAfter(k, &x, &y);
    return PlainFrame(heightMap.data(), x, y, before);
}

// Frames compared whole, reporting the first differing pixel.
::testing::AssertionResult SameFrame(const Words &got, const Words &want)
{
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << "frame has " << got.size() << " words";
    for (size_t i = 0; i < got.size(); i++)
        if (got[i] != want[i])
            return ::testing::AssertionFailure()
                   << "pixel (" << i % FRAME_WIDTH << ", " << i / FRAME_WIDTH << ") is " << std::hex
                   << got[i] << ", expected " << want[i];
    return ::testing::AssertionSuccess();
}

TEST_F(Program, FirstFrameIsLitFromTheLightsFirstStep)
{
    Words map = WritePicture();
    RunResult run = Start({"SENTINEL=1", "SAVE_FRAME=1", "SAVE_PATH=frame.bin", "QUIT_AFTER=1"},
                          {"--help", "extra"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Count(run.log, "SDL_UpdateRect"), 1);
    EXPECT_TRUE(SameFrame(SavedFrame(), PlainFrame(map.data(), 719, 245, HOOK_SENTINEL_WORD)));
    EXPECT_EQ(run.output + run.errors, "") << "the program prints nothing";
}

TEST_F(Program, FrameKIsTheRenderersFrameForTheKthLightPosition)
{
    Words map = WritePicture();
    for (int k : {2, 57}) {
        std::string K = std::to_string(k);
        RunResult run =
            Start({"SENTINEL=1", "SAVE_FRAME=" + K, "SAVE_PATH=frame.bin", "QUIT_AFTER=" + K});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(Count(run.log, "SDL_UpdateRect"), k);
        EXPECT_TRUE(SameFrame(SavedFrame(), RendererFrame(map, k, HOOK_SENTINEL_WORD)))
            << "frame " << k;
    }
}

// The demo's run of frames, which the shows without SDL draw by, is the
// program's own, frame for frame from the first, on each kind of map the
// tests shade, and in the canvas's channel order.
TEST_F(Program, DemoFramesAreTheProgramsFrames)
{
    const int FRAMES = 12;
    std::vector<uint8_t> terrain(FRAME_WORDS), noise(FRAME_WORDS), flat(FRAME_WORDS, 0),
        picture(FRAME_WORDS);
    DrawRoughTerrain(terrain.data());
    DrawNoiseMap(noise.data());
    DrawDefaultHeightMap(picture.data());
    const struct {
        const char *name;
        const std::vector<uint8_t> &heights;
        bool canvas;
    } cases[] = {{"rough terrain", terrain, false},
                 {"noise", noise, false},
                 {"flat ground", flat, false},
                 {"default picture", picture, false},
                 {"default picture on a canvas", picture, true}};
    static DemoFrames demo;
    for (const auto &c : cases) {
        Words map = WritePicture(c.heights.data());
        const std::string K = std::to_string(FRAMES);
        Lines settings = {"SENTINEL=1", "SAVE_FRAME=" + K, "SAVE_EVERY=1", "SAVE_PATH=frame.bin",
                          "QUIT_AFTER=" + K};
        if (c.canvas)
            settings.push_back("FOREIGN=canvas");
        RunResult run = Start(settings);
        EXPECT_EQ(run.status, 0) << c.name;
        Words saved = SavedFrame();
        ASSERT_EQ(saved.size(), FRAMES * FRAME_WORDS) << c.name;
        StartDemoFrames(&demo, map.data(), c.canvas);
        Words frame(FRAME_WORDS, c.canvas ? SwapRedBlue(HOOK_SENTINEL_WORD) : HOOK_SENTINEL_WORD);
        for (int k = 1; k <= FRAMES; k++) {
            NextDemoFrame(&demo, frame.data());
            Words shown = frame;
            if (c.canvas)
                std::transform(shown.begin(), shown.end(), shown.begin(), SwapRedBlue);
            Words main(saved.begin() + (k - 1) * FRAME_WORDS, saved.begin() + k * FRAME_WORDS);
            EXPECT_TRUE(SameFrame(main, shown)) << c.name << ", frame " << k;
        }
    }
}

TEST_F(Program, MakesTheSpecifiedCallsAndNoOthers)
{
    WritePicture();
    RunResult run = Start({"QUIT_AFTER=3"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.log, ExpectedCalls("three-frames"));
}

TEST_F(Program, QuitQueuedBeforeTheFirstFrameGivesExactlyOneFrame)
{
    WritePicture();
    RunResult run = Start({"QUIT_AFTER=0"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Count(run.log, "SDL_UpdateRect"), 1);
}

// Keys and clicks arrive before every frame; the quit comes among them after
// frame 20, and that frame is the last.
TEST_F(Program, KeysDoNotQuitAndAQuitAmongOtherEventsEndsAfterItsFrame)
{
    WritePicture();
    RunResult run = Start({"KEYS=1", "QUIT_AFTER=20"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Count(run.log, "SDL_UpdateRect"), 20);
    EXPECT_GE(Count(run.log, "SDL_PollEvent event"), 19 * 9) << "keys were read and dropped";
    EXPECT_EQ(Count(run.log, "SDL_PollEvent quit"), 1);
}

// A driver that shows nothing is a failed video mode too.
TEST_F(Program, StartUpFailuresReturnMinusOneAndCallNothingFurther)
{
    WritePicture();
    for (const char *fail : {"alloc", "init", "subsystem", "videomode", "headless"}) {
        RunResult run = Start({std::string("FAIL=") + fail, "QUIT_AFTER=1"});
        EXPECT_EQ(run.status, 255) << fail;
        EXPECT_EQ(run.log, ExpectedCalls(fail)) << fail;
        EXPECT_EQ(run.output + run.errors, "") << fail;
    }
}

// SDL 2 under the compatibility layer falls back to a driver that draws
// nowhere when no display answers; the demo takes that as a video mode that
// could not be set up. A display-less driver named in SDL_VIDEODRIVER runs.
// (The offscreen driver's GL libraries are unloaded by SDL_Quit before a
// sanitizer build's leak check, which can then no longer tell their blocks
// from the program's: that check is off for those runs.)
TEST_F(Program, NoDisplayEndsWith255UnlessADisplayLessDriverWasAskedFor)
{
    WritePicture();
    struct Case {
        const char *what;
        Lines environment;
        int status;
    } cases[] = {
        {"no DISPLAY", {"-DISPLAY", "-WAYLAND_DISPLAY", "-SDL_VIDEODRIVER"}, 255},
        {"a DISPLAY with no server", {"DISPLAY=:97", "-WAYLAND_DISPLAY", "-SDL_VIDEODRIVER"}, 255},
        {"an empty SDL_VIDEODRIVER", {"-DISPLAY", "-WAYLAND_DISPLAY", "SDL_VIDEODRIVER="}, 255},
        {"offscreen asked for",
         {"-DISPLAY", "-WAYLAND_DISPLAY", "SDL_VIDEODRIVER=offscreen",
          "ASAN_OPTIONS=detect_leaks=0"},
         0},
        {"offscreen in a list",
         {"-DISPLAY", "-WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11,Offscreen",
          "ASAN_OPTIONS=detect_leaks=0"},
         0},
    };
    for (const Case &c : cases) {
        RunResult run = Start({"QUIT_AFTER=1"}, {}, c.environment, 10);
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_EQ(run.output, "") << c.what;
        EXPECT_EQ(Count(run.log, "SDL_UpdateRect"), c.status == 0 ? 1 : 0) << c.what;
        if (c.status != 0) {
            EXPECT_EQ(run.log.empty() ? "" : run.log.back(), "SDL_VideoDriverName")
                << c.what << ": nothing after it";
        }
    }
}

TEST(UnseenDriver, OnlyAnUnrequestedDisplayLessDriverIsAFallback)
{
    struct Case {
        const char *driver;
        const char *requested;
        bool fallback;
    } cases[] = {
        {"offscreen", NULL, true},
        {"offscreen", "", true},
        {"dummy", NULL, true},
        {"offscreen", "x11", true},
        {"offscreen", "offscreenx", true},
        {"offscreen", "off", true},
        {"offscreen", "offscreen", false},
        {"OFFSCREEN", "offscreen", false},
        {"offscreen", "x11,offscreen", false},
        {"dummy", "dummy", false},
        {"offscreen", "wayland,,x11", true},
        {"x11", NULL, false},
        {"windib", NULL, false},
        {"wayland", "", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsUnseenFallback(c.driver, c.requested), c.fallback)
            << c.driver << " with " << (c.requested ? c.requested : "(unset)");
}

TEST_F(Program, MissingOrDamagedPictureEndsWithStatusOneBeforeAnyFrame)
{
    std::string path = dir + "/qev.pcx";
    struct Case {
        const char *what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"missing", {}},
        {"empty", {}},
        {"truncated", std::vector<uint8_t>(128 + 1000, 0x05)},
    };
    for (const Case &c : cases) {
        std::remove(path.c_str());
        if (std::string(c.what) != "missing")
            WriteBytes(path, c.file);
        RunResult run = Start({"QUIT_AFTER=1"});
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(run.log, ExpectedCalls("missing-picture")) << c.what;
    }
    std::remove(path.c_str());
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    EXPECT_EQ(Start({"QUIT_AFTER=1"}).status, 1) << "a folder named qev.pcx";
}

TEST_F(Program, FailedLockWritesNothingAndTheLoopGoesOn)
{
    Words map = WritePicture();
    RunResult always = Start(
        {"SENTINEL=1", "LOCK_FAIL=all", "SAVE_FRAME=4", "SAVE_PATH=frame.bin", "QUIT_AFTER=4"});
    EXPECT_EQ(always.status, 0);
    EXPECT_EQ(Count(always.log, "SDL_UpdateRect"), 4);
    EXPECT_EQ(Count(always.log, "SDL_UnlockSurface"), 0);
    EXPECT_TRUE(SameFrame(SavedFrame(), Words(FRAME_WORDS, HOOK_SENTINEL_WORD)));

    RunResult once =
        Start({"SENTINEL=1", "LOCK_FAIL=3", "SAVE_FRAME=3", "SAVE_PATH=frame.bin", "QUIT_AFTER=5"});
    EXPECT_EQ(once.status, 0);
    EXPECT_EQ(Count(once.log, "SDL_UpdateRect"), 5);
    EXPECT_TRUE(SameFrame(SavedFrame(), RendererFrame(map, 2, HOOK_SENTINEL_WORD)))
        << "frame 3 still shows frame 2";
}

// Red and blue swapped (a web page's canvas) is shaded straight into the
// surface from swapped ramps; padded rows go through an off-screen surface
// blitted each frame.
TEST_F(Program, ForeignSurfaceLayoutStillShowsTheRightColours)
{
    Words map = WritePicture();
    struct Case {
        const char *kind;
        int blits;
    } cases[] = {{"bgr", 0}, {"canvas", 0}, {"pitch", 3}};
    for (const Case &c : cases) {
        RunResult run = Start({std::string("FOREIGN=") + c.kind, "SAVE_FRAME=3",
                               "SAVE_PATH=frame.bin", "QUIT_AFTER=3"});
        EXPECT_EQ(run.status, 0) << c.kind;
        EXPECT_TRUE(SameFrame(SavedFrame(), RendererFrame(map, 3, 0))) << c.kind;
        EXPECT_EQ(Count(run.log, "SDL_UpperBlit"), c.blits) << c.kind;
    }
}

}  // namespace
