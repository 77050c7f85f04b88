// The installed qev-demo: the build installed into a scratch DESTDIR, and
// the launcher there run from another folder under SDL's dummy driver with
// the preload library in front of SDL, which saves the first frame. Each run
// must leave its private temporary folder gone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>

#include "builttables.h"
#include "heightmap/pcx.h"
#include "imagefixtures.h"
#include "heightfile.h"
#include "sdlhook.h"
#include "testfiles.h"

namespace {

typedef std::vector<std::string> Args;

struct LauncherRun {
    int status;  // exit status, or 128 + the signal that ended it
    std::string errors;
    std::vector<uint32_t> frame;  // frame 1, when one was shown
};

class InstalledLauncher : public InScratchFolder {
  protected:
    static std::string dest;    // the DESTDIR
    static std::string prefix;  // the installed /usr, inside it

    static void SetUpTestSuite()
    {
        dest = MakeScratchDir();
        ASSERT_FALSE(dest.empty());
        std::string cmd = "DESTDIR='" + dest +
                          "' cmake --install '" QEV_BUILD_DIR "' --prefix /usr > '" + dest +
                          "/install.log' 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << "cmake --install failed";
        prefix = dest + "/usr";
    }

    static void TearDownTestSuite()
    {
        std::string cmd = "rm -rf '" + dest + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    std::string TempFolder() const
    {
        return dir + "/tmp";
    }

    void SetUp() override
    {
        InScratchFolder::SetUp();
        ASSERT_EQ(mkdir(TempFolder().c_str(), 0700), 0);
        ASSERT_EQ(mkdir((dir + "/elsewhere").c_str(), 0755), 0);
    }

    // Starts the installed launcher in dir/elsewhere; hold keeps the demo
    // still after frame 1 until the test lets it go.
    pid_t Start(const Args &args, bool hold) const
    {
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir((dir + "/elsewhere").c_str()) != 0)
                _exit(126);
            int errors = open((dir + "/errors.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(errors, 2);
            setenv("TMPDIR", TempFolder().c_str(), 1);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("LD_PRELOAD", QEV_HOOK_PATH, 1);
            setenv("QEV_HOOK_LOG", (dir + "/calls.log").c_str(), 1);
            setenv("QEV_HOOK_SENTINEL", "1", 1);
            setenv("QEV_HOOK_SAVE_FRAME", "1", 1);
            setenv("QEV_HOOK_SAVE_PATH", (dir + "/frame.bin").c_str(), 1);
            if (hold) {
                setenv("QEV_HOOK_HOLD_READY", (dir + "/ready").c_str(), 1);
                setenv("QEV_HOOK_HOLD_RELEASE", (dir + "/release").c_str(), 1);
            } else {
                setenv("QEV_HOOK_QUIT_AFTER", "1", 1);
            }
            ExecOrExit(prefix + "/bin/qev-demo", args);
        }
        return pid;
    }

    LauncherRun Finish(pid_t pid) const
    {
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        LauncherRun run;
        run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        std::vector<uint8_t> errors = ReadBytes(dir + "/errors.txt");
        run.errors.assign(errors.begin(), errors.end());
        std::vector<uint8_t> bytes = ReadBytes(dir + "/frame.bin");
        run.frame.resize(bytes.size() / 4);
        if (!bytes.empty())
            std::memcpy(run.frame.data(), bytes.data(), run.frame.size() * 4);
        std::remove((dir + "/frame.bin").c_str());
        return run;
    }

    LauncherRun Run(const Args &args) const
    {
        return Finish(Start(args, false));
    }

    bool TempFolderIsEmpty() const
    {
        std::string cmd = "[ -z \"$(ls -A '" + TempFolder() + "')\" ]";
        return std::system(cmd.c_str()) == 0;
    }

    // Frame 1 as the renderer draws it for a picture file, over the surface
    // the preload library filled.
    static std::vector<uint32_t> FrameOne(const std::string &pcx)
    {
        std::vector<uint32_t> map((size_t)FRAME_WIDTH * FRAME_HEIGHT);
        EXPECT_TRUE(ReadPcxFile(pcx.c_str(), (unsigned)map.size(), map.data())) << pcx;
        return PlainFrame(map.data(), 719, 245, HOOK_SENTINEL_WORD);
    }

    // What the installed tool makes of an image.
    std::vector<uint32_t> ConvertedFrameOne(const Args &options, const std::string &image) const
    {
        std::string cmd = "'" + prefix + "/bin/qev_heightmap' convert";
        for (const std::string &o : options)
            cmd += " " + o;
        cmd += " '" + image + "' '" + dir + "/converted.pcx'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return FrameOne(dir + "/converted.pcx");
    }
};

std::string InstalledLauncher::dest;
std::string InstalledLauncher::prefix;

TEST_F(InstalledLauncher, WithNoPictureItShowsTheInstalledPicture)
{
    LauncherRun run = Run({});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(run.frame == FrameOne(prefix + "/share/qev/qev.pcx")) << "frame 1";
    EXPECT_TRUE(TempFolderIsEmpty());
}

TEST_F(InstalledLauncher, AnImageIsConvertedFirstWithTheOptionsGiven)
{
    Samples rgb((size_t)64 * 48 * 3);
    for (size_t i = 0; i < rgb.size(); i++)
        rgb[i] = (uint16_t)((i * 37) % 256);
    std::string photo = dir + "/photo.png";
    WriteBytes(photo, PngFile(64, 48, PNG_COLOR_TYPE_RGB, 8, false, rgb));
    for (const Args &options : {Args{}, Args{"--invert", "--blur", "2"}}) {
        Args args = options;
        args.push_back(photo);
        LauncherRun run = Run(args);
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_TRUE(run.frame == ConvertedFrameOne(options, photo)) << args.size() << " args";
        EXPECT_TRUE(TempFolderIsEmpty());
    }
}

TEST_F(InstalledLauncher, APcxTheDemoAcceptsIsShownAsItIs)
{
    std::string pcx = dir + "/mine.pcx";
    std::vector<uint8_t> heights((size_t)FRAME_WIDTH * FRAME_HEIGHT);
    for (size_t i = 0; i < heights.size(); i++)
        heights[i] = (uint8_t)(i % 251);
    ASSERT_TRUE(WritePcxFile(pcx.c_str(), heights.data(), FRAME_WIDTH, FRAME_HEIGHT));
    LauncherRun run = Run({pcx});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(run.frame == FrameOne(pcx));
    EXPECT_TRUE(TempFolderIsEmpty());
}

TEST_F(InstalledLauncher, ARefusedPictureEndsWithItsReasonAndNoWindow)
{
    std::vector<uint8_t> small(10 * 10, 50);
    ASSERT_TRUE(WritePcxFile((dir + "/small.pcx").c_str(), small.data(), 10, 10));
    std::vector<uint8_t> png = PngFile(8, 8, PNG_COLOR_TYPE_GRAY, 8, false, Samples(64, 9));
    WriteBytes(dir + "/cut.png", Cut(png, png.size() / 2));
    struct Case {
        Args args;
        int status;
        const char *says;
    } cases[] = {
        {{dir + "/cut.png"}, 1, "qev_heightmap: cannot convert"},
        {{dir + "/missing.jpg"}, 1, "qev_heightmap: cannot read"},
        {{dir + "/small.pcx"}, 1, "qev-demo: cannot show"},
        {{"--fit", dir + "/small.pcx"}, 2, "not a PCX"},
        {{"--shiny"}, 2, "unrecognized option"},
        {{"a.png", "b.png"}, 2, "one picture"},
    };
    for (const Case &c : cases) {
        std::remove((dir + "/calls.log").c_str());
        LauncherRun run = Run(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[0];
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
        EXPECT_TRUE(run.frame.empty()) << c.args[0];
        EXPECT_TRUE(ReadBytes(dir + "/calls.log").empty()) << c.args[0] << ": SDL was called";
        EXPECT_TRUE(TempFolderIsEmpty()) << c.args[0];
    }
}

// SIGTERM to the launcher ends the demo too, and the folder still goes. SDL
// turns the signal handed on to the demo into a quit event, which the demo
// reads once the preload library lets it go on.
TEST_F(InstalledLauncher, StoppedBySigtermItEndsTheDemoAndRemovesTheFolder)
{
    pid_t launcher = Start({}, true);
    std::string ready = dir + "/ready";
    for (int i = 0; i < 3000 && ReadBytes(ready).empty(); i++)
        usleep(10000);
    std::vector<uint8_t> pidText = ReadBytes(ready);
    ASSERT_FALSE(pidText.empty()) << "the demo did not show frame 1";
    pid_t demo = (pid_t)std::atoi(std::string(pidText.begin(), pidText.end()).c_str());
    ASSERT_GT(demo, 0);
    EXPECT_FALSE(TempFolderIsEmpty()) << "the picture is in place while the demo runs";
    kill(launcher, SIGTERM);
    usleep(100000);
    WriteBytes(dir + "/release", {});
    LauncherRun run = Finish(launcher);
    EXPECT_EQ(run.status, 128 + SIGTERM);
    EXPECT_EQ(kill(demo, 0), -1) << "the demo still runs";
    EXPECT_EQ(errno, ESRCH);
    EXPECT_TRUE(TempFolderIsEmpty());
}

TEST_F(InstalledLauncher, HelpAndVersion)
{
    std::string cmd = "'" + prefix + "/bin/qev-demo' --version > '" + dir + "/out.txt'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::vector<uint8_t> out = ReadBytes(dir + "/out.txt");
    EXPECT_EQ(std::string(out.begin(), out.end()), "qev-demo " QEV_VERSION "\n");
    cmd = "'" + prefix + "/bin/qev-demo' --help > '" + dir + "/out.txt'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    out = ReadBytes(dir + "/out.txt");
    std::string help(out.begin(), out.end());
    for (const char *word : {"Usage: qev-demo", "--blur", "SDL12COMPAT_SYNC_TO_VBLANK", "TMPDIR"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
    EXPECT_TRUE(TempFolderIsEmpty());
}

}  // namespace
