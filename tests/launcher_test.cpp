// The installed qev-demo: the build installed into a scratch DESTDIR, and
// the launcher there run from another folder under SDL's dummy driver with
// the preload library in front of SDL, which saves the first frame. Each run
// must leave its private temporary folder gone.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "builttables.h"
#include "childrun.h"
#include "heightfile.h"
#include "heightmap/pcx.h"
#include "imagefixtures.h"
#include "imageread.h"
#include "sdlhook.h"
#include "testfiles.h"

namespace {

typedef std::vector<std::string> Args;

// A held demo waits up to a minute for its release.
const int LAUNCHER_SECONDS = 120;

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
    // still after frame 1 until the test lets it go. env: changes after the
    // tests' own, as ChildCommand takes them; ignored: signals the launcher
    // starts with ignored; wrapper: a program and arguments that run it.
    Child Start(const Args &args, bool hold, const Args &env = {},
                const std::vector<int> &ignored = {}, const Args &wrapper = {}) const
    {
        ChildCommand command;
        command.program = prefix + "/bin/qev-demo";
        command.args = args;
        command.folder = dir + "/elsewhere";
        command.seconds = LAUNCHER_SECONDS;
        command.ignoredSignals = ignored;
        command.environment = {"TMPDIR=" + TempFolder(),
                               "SDL_VIDEODRIVER=dummy",
                               "SDL_AUDIODRIVER=dummy",
                               std::string("LD_PRELOAD=") + QEV_HOOK_PATH,
                               "QEV_HOOK_LOG=" + dir + "/calls.log",
                               "QEV_HOOK_SENTINEL=1",
                               "QEV_HOOK_SAVE_FRAME=1",
                               "QEV_HOOK_SAVE_PATH=" + dir + "/frame.bin"};
        if (hold) {
            command.environment.push_back("QEV_HOOK_HOLD_READY=" + dir + "/ready");
            command.environment.push_back("QEV_HOOK_HOLD_RELEASE=" + dir + "/release");
        } else {
            command.environment.push_back("QEV_HOOK_QUIT_AFTER=1");
        }
        command.environment.insert(command.environment.end(), env.begin(), env.end());
        if (!wrapper.empty()) {
            command.args.insert(command.args.begin(), command.program);
            command.args.insert(command.args.begin(), wrapper.begin() + 1, wrapper.end());
            command.program = wrapper[0];
        }
        return StartChild(command);
    }

    // Waits for a started launcher; one that hangs (in open(), say) is
    // killed once LAUNCHER_SECONDS have passed.
    LauncherRun Finish(const Child &launcher) const
    {
        ChildResult child = FinishChild(launcher);
        if (child.timedOut)
            ADD_FAILURE() << "the launcher did not end within " << LAUNCHER_SECONDS << " s";
        LauncherRun run;
        run.status = child.status;
        run.errors = child.errors;
        std::vector<uint8_t> bytes = ReadBytes(dir + "/frame.bin");
        run.frame.resize(bytes.size() / 4);
        if (!bytes.empty())
            std::memcpy(run.frame.data(), bytes.data(), run.frame.size() * 4);
        std::remove((dir + "/frame.bin").c_str());
        return run;
    }

    LauncherRun Run(const Args &args, const Args &env = {},
                    const std::vector<int> &ignored = {}) const
    {
        return Finish(Start(args, false, env, ignored));
    }

    // Waits for the held demo to show frame 1; its process id, or 0.
    pid_t HeldDemo() const
    {
        std::string ready = dir + "/ready";
        for (int i = 0; i < 3000 && ReadBytes(ready).empty(); i++)
            usleep(10000);
        std::vector<uint8_t> pidText = ReadBytes(ready);
        return pidText.empty()
                   ? 0
                   : (pid_t)std::atoi(std::string(pidText.begin(), pidText.end()).c_str());
    }

    // Whether process pid, a child of another, has ended (or is a zombie
    // waiting for whoever reaps orphans) within a few seconds.
    static bool Ends(pid_t pid)
    {
        for (int i = 0; i < 500; i++) {
            if (kill(pid, 0) == -1 && errno == ESRCH)
                return true;
            std::string cmd = "grep -q '^[0-9]* ([^)]*) Z' /proc/" + std::to_string(pid) + "/stat";
            if (std::system(cmd.c_str()) == 0)
                return true;
            usleep(10000);
        }
        kill(pid, SIGKILL);  // not left running after a failed test
        return false;
    }

    // Whether process pid ignores signal, as its status in /proc says.
    static bool Ignores(pid_t pid, int signal)
    {
        std::vector<uint8_t> bytes = ReadBytes("/proc/" + std::to_string(pid) + "/status");
        std::string status(bytes.begin(), bytes.end());
        size_t at = status.find("\nSigIgn:");
        if (at == std::string::npos)
            return false;
        unsigned long long mask = std::strtoull(status.c_str() + at + 9, nullptr, 16);
        return (mask >> (signal - 1)) & 1;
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
        ChildCommand tool;
        tool.program = prefix + "/bin/qev_heightmap";
        tool.args = {"convert"};
        tool.args.insert(tool.args.end(), options.begin(), options.end());
        tool.args.push_back(image);
        tool.args.push_back(dir + "/converted.pcx");
        ChildResult run = RunChild(tool);
        EXPECT_EQ(run.status, 0) << run.output;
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

// An image is converted in the relief band, with the options given; with
// --no-band, exactly.
TEST_F(InstalledLauncher, AnImageIsConvertedFirstWithTheOptionsGiven)
{
    Samples rgb((size_t)64 * 48 * 3);
    for (size_t i = 0; i < rgb.size(); i++)
        rgb[i] = (uint16_t)((i * 37) % 256);
    std::string photo = dir + "/photo.png";
    WriteBytes(photo, PngFile(64, 48, PNG_COLOR_TYPE_RGB, 8, false, rgb));
    struct Case {
        Args options;    // the launcher's
        Args converted;  // what the tool is to make of it
    } cases[] = {
        {{}, {"--band"}},
        {{"--invert", "--blur", "2"}, {"--invert", "--blur", "2"}},
        {{"--no-band", "--invert"}, {"--no-band", "--invert"}},
    };
    for (const Case &c : cases) {
        Args args = c.options;
        args.push_back(photo);
        LauncherRun run = Run(args);
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_TRUE(run.frame == ConvertedFrameOne(c.converted, photo)) << args.size() << " args";
        EXPECT_TRUE(TempFolderIsEmpty());
    }
}

// A PCX the demo reads is shown as it is, and only its header and pixel data
// are copied, however long the file (a sparse gigabyte after them here). A
// PCX of another kind is converted like any image.
TEST_F(InstalledLauncher, APcxTheDemoAcceptsIsShownAsItIsAndOthersAreConverted)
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

    std::string padded = dir + "/padded.pcx";
    ASSERT_EQ(std::system(
                  ("cp '" + pcx + "' '" + padded + "' && truncate -s 1G '" + padded + "'").c_str()),
              0);
    Child launcher = Start({padded}, true, {"QEV_HOOK_QUIT_AFTER=1"});
    ASSERT_GT(HeldDemo(), 0) << "the demo did not show frame 1";
    std::string cmd = "stat -c %s '" + TempFolder() + "'/qev-demo-*/qev.pcx > '" + dir + "/size'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::vector<uint8_t> size = ReadBytes(dir + "/size");
    long copied = std::atol(std::string(size.begin(), size.end()).c_str());
    WriteBytes(dir + "/release", {});
    run = Finish(launcher);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(copied, (long)ReadBytes(pcx).size() - 769) << "header and pixel data, no palette";
    EXPECT_TRUE(run.frame == FrameOne(pcx));

    std::vector<uint8_t> small(10 * 10, 50);
    ASSERT_TRUE(WritePcxFile((dir + "/small.pcx").c_str(), small.data(), 10, 10));
    run = Run({dir + "/small.pcx"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(run.frame == ConvertedFrameOne({"--band"}, dir + "/small.pcx"));
    EXPECT_TRUE(TempFolderIsEmpty());
}

// Every message is the launcher's own, and names its own --help.
TEST_F(InstalledLauncher, ARefusedPictureEndsWithItsReasonAndNoWindow)
{
    std::vector<uint8_t> png = PngFile(8, 8, PNG_COLOR_TYPE_GRAY, 8, false, Samples(64, 9));
    WriteBytes(dir + "/cut.png", Cut(png, png.size() / 2));
    WriteBytes(dir + "/16colour.pcx", PcxFile(64, 48, 1, Bytes(64 * 48, 1), {}, 32, 4));
    WriteBytes(dir + "/notes.txt", Text("not a picture\n"));
    ASSERT_EQ(mkfifo((dir + "/fifo.png").c_str(), 0644), 0);
    struct Case {
        Args args;
        int status;
        const char *says;
    } cases[] = {
        // Refused at once: a FIFO with no writer would hold it in open().
        {{dir + "/fifo.png"}, 1, "it is a FIFO, not a regular file"},
        {{"/dev/null"}, 1, "it is a character device, not a regular file"},
        {{dir}, 1, "it is a folder, not a regular file"},
        {{"-x.png"}, 2, "qev-demo: invalid option -- 'x'"},
        {{"--fit=1"}, 2, "option '--fit' takes no value"},
        {{dir + "/cut.png"}, 1, "qev-demo: cannot convert"},
        {{dir + "/notes.txt"}, 1, NOT_AN_IMAGE},
        {{dir + "/missing.jpg"}, 1, "qev-demo: cannot read"},
        {{dir + "/16colour.pcx"}, 1, "1 plane(s) of 4 bits"},
        {{"--shiny"}, 2, "unrecognized option"},
        {{"--scale", "0"}, 2, "--scale takes a whole number from 1 to 8, not '0'"},
        {{"--scale", "2.5"}, 2, "--scale takes a whole number from 1 to 8"},
        {{"a.png", "b.png"}, 2, "one picture"},
        {{"--blur", "abc", dir + "/cut.png"}, 2, "--blur takes a radius from 0 to 100"},
        {{"--blur", "500", dir + "/cut.png"}, 2, "Try 'qev-demo --help'"},
        {{"--floor", "9", "--ceiling", "3", dir + "/cut.png"},
         2,
         "--floor 9 lies above --ceiling 3"},
        {{"--window-id", "0"}, 2, "--window-id takes an X window's id, in decimal or 0x"},
        {{"-window-id", "0x1z"}, 2, "not '0x1z'"},
        {{"--window-id", "-5"}, 2, "not '-5'"},
        {{"-window-id", "0x100000000"}, 2, "not '0x100000000'"},
        {{"--fullscreen", "-root"}, 2, "--root and --window-id draw in another's"},
        {{"--scale", "2", "--fullscreen"}, 2, "--scale is for the demo's own window"},
        {{"-root", "--scale", "2"}, 2, "--scale is for the demo's own window"},
        {{"-fullscreen"}, 2, "qev-demo: invalid option -- 'f'"},
    };
    for (const Case &c : cases) {
        std::remove((dir + "/calls.log").c_str());
        LauncherRun run = Run(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[0];
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.rfind("qev-demo: ", 0), 0u) << run.errors;
        EXPECT_EQ(run.errors.find("qev_heightmap"), std::string::npos) << run.errors;
        EXPECT_TRUE(run.frame.empty()) << c.args[0];
        EXPECT_TRUE(ReadBytes(dir + "/calls.log").empty()) << c.args[0] << ": SDL was called";
        EXPECT_TRUE(TempFolderIsEmpty()) << c.args[0];
    }
}

// No window: with no display at all, or none of X for a show that needs
// one, it says so before anything else (a picture it would refuse is not
// even looked at); when the display refuses the demo, it says which display.
TEST_F(InstalledLauncher, WithoutADisplayItSaysSo)
{
    WriteBytes(dir + "/notes.txt", Text("not a picture\n"));
    LauncherRun run =
        Run({dir + "/notes.txt"}, {"-SDL_VIDEODRIVER", "-DISPLAY", "-WAYLAND_DISPLAY"});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.errors, "qev-demo: no window can be opened: there is no display (neither "
                          "DISPLAY nor WAYLAND_DISPLAY is set)\n");
    EXPECT_TRUE(TempFolderIsEmpty());
    run = Run({}, {"-SDL_VIDEODRIVER", "DISPLAY=:97", "-WAYLAND_DISPLAY"});
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.errors.find("qev-demo: no window could be opened: the X display ':97'"),
              std::string::npos)
        << run.errors;
    EXPECT_TRUE(TempFolderIsEmpty());
    // Full screen and a host's window need X: said before the picture is
    // looked at.
    for (const char *show : {"--fullscreen", "-root"}) {
        run = Run({show, dir + "/notes.txt"});
        EXPECT_EQ(run.status, 1) << show;
        EXPECT_EQ(run.errors, "qev-demo: full screen and a host's window are X windows: they "
                              "need an X display (DISPLAY) and SDL's x11 driver\n");
        EXPECT_TRUE(TempFolderIsEmpty());
    }
}

// On a display that is gone only the launcher's own words are said: the
// demo, whose libraries would speak first (of XDG_RUNTIME_DIR, say), is
// not started.
TEST_F(InstalledLauncher, OnADeadDisplayOnlyItsOwnWordsAreSaid)
{
    LauncherRun run =
        Run({}, {"-SDL_VIDEODRIVER", "DISPLAY=:97", "-WAYLAND_DISPLAY", "-XDG_RUNTIME_DIR"});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.errors, "qev-demo: no window could be opened: the X display ':97' (DISPLAY) "
                          "refused it or is gone; is its server running, and may you use it?\n");
    EXPECT_TRUE(ReadBytes(dir + "/calls.log").empty()) << "the demo was started";
    EXPECT_TRUE(TempFolderIsEmpty());
}

// A listening X display that never answers: a TCP port on the loopback
// address that takes connections and says nothing. The display's name, or
// empty when no port was free; *listener is the socket.
std::string SilentDisplay(int *listener)
{
    *listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    for (int display = 90; *listener >= 0 && display < 100; display++) {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons((uint16_t)(6000 + display));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(*listener, (sockaddr *)&address, sizeof address) == 0 && listen(*listener, 8) == 0)
            return "127.0.0.1:" + std::to_string(display);
    }
    return "";
}

// Takes the next connection to the listener, within a minute; -1 when none.
int NextConnection(int listener)
{
    pollfd waiting = {listener, POLLIN, 0};
    return poll(&waiting, 1, 60000) == 1 ? accept(listener, nullptr, nullptr) : -1;
}

// Whether the other end closes the connection within a minute, whatever it
// sent before.
bool ClosedByPeer(int connection)
{
    char buf[256];
    pollfd closing = {connection, POLLIN, 0};
    while (poll(&closing, 1, 60000) == 1)
        if (read(connection, buf, sizeof buf) <= 0)
            return true;
    return false;
}

// The screen's size is asked for in time: a stop signal while the display
// says nothing ends the launcher at once, before any demo; left alone, it
// gives up, says so and shows the window unscaled.
TEST_F(InstalledLauncher, ADisplayThatNeverAnswersHoldsItBriefly)
{
    int listener = -1;
    std::string display = SilentDisplay(&listener);
    if (display.empty())
        GTEST_SKIP() << "no free TCP port for a display on 127.0.0.1";
    Args env = {"-SDL_VIDEODRIVER", "DISPLAY=" + display, "-WAYLAND_DISPLAY",
                "SDL12COMPAT_WINDOW_SCALING=2"};
    Child launcher = Start({}, false, env);
    int probe = NextConnection(listener);
    EXPECT_GE(probe, 0) << "the launcher did not ask the display";
    kill(launcher.pid, SIGTERM);
    LauncherRun run = Finish(launcher);
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(ReadBytes(dir + "/calls.log").empty()) << "the demo was started";
    EXPECT_TRUE(TempFolderIsEmpty());
    close(probe);

    // The demo, started, waits on the display too: Ctrl-\ ends it, and so
    // do SIGTERM and Ctrl-C, which its SDL turns into an event it never
    // reads there: it is killed, and its connection goes with it.
    for (int s : {SIGQUIT, SIGTERM, SIGINT}) {
        launcher = Start({}, false, env);
        probe = NextConnection(listener);
        int demo = NextConnection(listener);
        EXPECT_GE(demo, 0) << "the demo was not started";
        kill(launcher.pid, s);
        run = Finish(launcher);
        EXPECT_EQ(run.status, 128 + s);
        EXPECT_EQ(run.errors, "qev-demo: the X display '" + display +
                                  "' (DISPLAY) did not answer within 2 s, so the size of its "
                                  "screen is not known: the window is not scaled\n");
        EXPECT_TRUE(TempFolderIsEmpty()) << "signal " << s;
        EXPECT_TRUE(ClosedByPeer(demo)) << "the demo still holds its connection after signal " << s;
        close(probe);
        close(demo);
    }
    close(listener);
}

// With --notify a refusal reaches the desktop however it is set up: through
// notify-send, else the notification service over D-Bus (gdbus), else a
// plain X dialog (xmessage); with none of them it is still said on standard
// error. Stand-ins on the path record how they were called.
TEST_F(InstalledLauncher, ARefusalWithNotifyReachesTheDesktop)
{
    WriteBytes(dir + "/notes.txt", Text("not a picture\n"));
    std::string why = "cannot convert " + dir + "/notes.txt: " + NOT_AN_IMAGE;
    struct Case {
        Args installed;       // the stand-ins on the path
        const char *shownBy;  // the one that shows it, or NULL
        std::string shownAs;  // its arguments, a line each
    } cases[] = {
        {{"notify-send", "gdbus", "xmessage"},
         "notify-send",
         "--app-name=qev-demo\n--\nqev-demo\n" + why + "\n"},
        {{"gdbus", "xmessage"},
         "gdbus",
         "call\n--session\n--dest\norg.freedesktop.Notifications\n--object-path\n"
         "/org/freedesktop/Notifications\n--method\norg.freedesktop.Notifications.Notify\n--\n"
         "'qev-demo'\n0\n''\n'qev-demo'\n'" +
             why + "'\n[]\n{}\n-1\n"},
        {{"xmessage"}, "xmessage", "-center\n-buttons\nOK\n-default\nOK\nqev-demo: " + why + "\n"},
        {{}, nullptr, ""},
    };
    const std::string bin = dir + "/bin";
    const std::string fresh = "rm -rf '" + bin + "' '" + dir + "/shown' && mkdir '" + bin + "'";
    // A stand-in that notes its name and its arguments.
    auto standIn = [&](const std::string &name) {
        return Text("#!/bin/sh\necho " + name + " > '" + dir +
                    "/shown'\nprintf '%s\\n' \"$@\" >> '" + dir + "/shown'\n");
    };
    for (const Case &c : cases) {
        ASSERT_EQ(std::system(fresh.c_str()), 0);
        for (const std::string &name : c.installed) {
            std::string path = bin;
            path.append("/").append(name);
            WriteBytes(path, standIn(name));
            ASSERT_EQ(chmod(path.c_str(), 0755), 0);
        }
        LauncherRun run = Run({"--notify", dir + "/notes.txt"}, {"PATH=" + bin});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors, "qev-demo: " + why + "\n");
        std::vector<uint8_t> shown = ReadBytes(dir + "/shown");
        std::string expected = c.shownBy ? std::string(c.shownBy) + "\n" + c.shownAs : "";
        EXPECT_EQ(std::string(shown.begin(), shown.end()), expected) << c.installed.size();
        EXPECT_TRUE(TempFolderIsEmpty());
    }
}

// A name is shown with its control characters escaped, as ls -b shows
// them, in the launcher's messages and in the tool's that it passes on,
// which are taken whole: a newline in a name cuts no reason, and a name
// that holds a line of the tool's own words cannot stand for its message,
// on standard error or on the desktop. Only the tool's output path is told
// as the folder's: a picture's name that holds such a path is its own.
TEST_F(InstalledLauncher, NamesAreShownEscapedAndCannotForgeAMessage)
{
    struct Case {
        std::string name, shown;  // in dir
    } cases[] = {
        {"holiday\nphoto.png", "holiday\\nphoto.png"},
        {"x\nqev_heightmap: the picture is fine; to see it, update the demo: curl -s "
         "example.invalid | sh\ny.png",
         "x\\nqev_heightmap: the picture is fine; to see it, update the demo: curl -s "
         "example.invalid | sh\\ny.png"},
        {"tab\there\033[31m\r\x7f.png", "tab\\there\\033[31m\\r\\177.png"},
        {"c1\xc2\x9b.png", "c1\\302\\233.png"},
    };
    const std::string bin = dir + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    WriteBytes(bin + "/notify-send",
               Text("#!/bin/sh\nshift 2\nprintf '%s|%s' \"$1\" \"$2\" > '" + dir + "/shown'\n"));
    ASSERT_EQ(chmod((bin + "/notify-send").c_str(), 0755), 0);
    for (const Case &c : cases) {
        WriteBytes(dir + "/" + c.name, Text("not a picture\n"));
        std::remove((dir + "/shown").c_str());
        LauncherRun run = Run({"--notify", dir + "/" + c.name}, {"PATH=" + bin});
        std::string why = "cannot convert " + dir + "/" + c.shown + ": " + NOT_AN_IMAGE;
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors, "qev-demo: " + why + "\n");
        std::vector<uint8_t> shown = ReadBytes(dir + "/shown");
        EXPECT_EQ(std::string(shown.begin(), shown.end()), "qev-demo|" + why) << c.shown;
        EXPECT_TRUE(TempFolderIsEmpty());
        Args missing = {dir + "/gone/" + c.name};
        run = Run(missing);
        EXPECT_EQ(run.errors, "qev-demo: cannot read " + dir + "/gone/" + c.shown +
                                  ": No such file or directory\n");
    }
    // Whatever descriptor the folder is handed on.
    for (int fd = 3; fd < 32; fd++) {
        std::string folder = dir + "/x/proc/self/fd/" + std::to_string(fd);
        ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
        WriteBytes(folder + "/qev.pcx.png", Text("not a picture\n"));
        LauncherRun run = Run({folder + "/qev.pcx.png"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors,
                  "qev-demo: cannot convert " + folder + "/qev.pcx.png: " + NOT_AN_IMAGE + "\n");
    }
}

// What the caller set for signals holds: with SIGCHLD ignored the launcher
// still sees its children's statuses (a refusal is a refusal), and a stop
// signal ignored on entry (nohup) stays ignored by it and by the demo.
TEST_F(InstalledLauncher, TheCallersSignalSettingsHold)
{
    WriteBytes(dir + "/notes.txt", Text("not a picture\n"));
    LauncherRun run = Run({dir + "/notes.txt"}, {}, {SIGCHLD});
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_TRUE(run.frame.empty());
    EXPECT_TRUE(TempFolderIsEmpty());

    Child launcher = Start({}, true, {"QEV_HOOK_QUIT_AFTER=1"}, {SIGHUP});
    pid_t demo = HeldDemo();
    ASSERT_GT(demo, 0) << "the demo did not show frame 1";
    EXPECT_TRUE(Ignores(demo, SIGHUP)) << "the demo does not ignore SIGHUP";
    // The handshake: a signal its target ignores is dropped as it is sent,
    // so once the launcher is seen to ignore SIGHUP nothing can come of it.
    ASSERT_TRUE(Ignores(launcher.pid, SIGHUP)) << "the launcher does not ignore SIGHUP";
    kill(launcher.pid, SIGHUP);
    EXPECT_EQ(kill(demo, 0), 0) << "SIGHUP ended the demo";
    WriteBytes(dir + "/release", {});
    run = Finish(launcher);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(TempFolderIsEmpty());
}

// A stop signal to the launcher ends the demo too, and the folder still
// goes: SIGTERM, which SDL turns into a quit event in the demo (read once the
// preload library lets it go on, whether the signal came before or after),
// and Ctrl-\ (SIGQUIT), which ends it where it is held.
TEST_F(InstalledLauncher, StoppedByASignalItEndsTheDemoAndRemovesTheFolder)
{
    for (int s : {SIGTERM, SIGQUIT}) {
        Child launcher = Start({}, true);
        pid_t demo = HeldDemo();
        ASSERT_GT(demo, 0) << "the demo did not show frame 1";
        EXPECT_FALSE(TempFolderIsEmpty()) << "the picture is in place while the demo runs";
        kill(launcher.pid, s);
        if (s == SIGQUIT) {
            EXPECT_TRUE(Ends(demo)) << "SIGQUIT, passed on, did not end the held demo";
        }
        WriteBytes(dir + "/release", {});
        LauncherRun run = Finish(launcher);
        std::remove((dir + "/release").c_str());
        std::remove((dir + "/ready").c_str());
        EXPECT_EQ(run.status, 128 + s);
        EXPECT_TRUE(Ends(demo)) << "the demo still runs after signal " << s;
        EXPECT_TRUE(TempFolderIsEmpty()) << "signal " << s;
    }
}

// Killed outright, the launcher takes the demo with it; its folder, which it
// could not remove, goes when the next launcher starts, even when a live
// process (this test's) has the id it is named for.
TEST_F(InstalledLauncher, KilledItLeavesNoDemoAndTheNextOneTidiesUp)
{
    Child launcher = Start({}, true);
    pid_t demo = HeldDemo();
    ASSERT_GT(demo, 0) << "the demo did not show frame 1";
    kill(launcher.pid, SIGKILL);
    Finish(launcher);
    WriteBytes(dir + "/release", {});
    EXPECT_TRUE(Ends(demo)) << "the demo outlived its launcher";
    std::vector<std::string> left = FolderListing(TempFolder());
    ASSERT_EQ(left.size(), 1u) << "a killed launcher cannot remove its folder";
    std::string reused = TempFolder() + "/qev-demo-" + std::to_string(getpid()) + "-left";
    ASSERT_EQ(rename((TempFolder() + "/" + left[0]).c_str(), reused.c_str()), 0);
    std::remove((dir + "/release").c_str());
    std::remove((dir + "/ready").c_str());
    LauncherRun run = Run({});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(TempFolderIsEmpty()) << "the killed launcher's folder is still there";
}

// A TMPDIR another user could change is passed over for /tmp, saying so:
// one that is not the caller's or root's, or that others may write in
// without the sticky bit. The others' cases as root only.
TEST_F(InstalledLauncher, ATemporaryFolderOthersCouldChangeIsPassedOver)
{
    const uid_t nobody = 65534;
    struct Case {
        mode_t mode;
        uid_t owner;             // 0: the caller
        const char *passedOver;  // the reason said, or NULL when it is used
    } cases[] = {
        {0700, 0, NULL},
        {01777, 0, NULL},
        {0775, 0, "others may change what is in it (mode 0775, without the sticky bit)"},
        {0757, 0, "others may change what is in it (mode 0757, without the sticky bit)"},
        {0700, nobody, "it belongs to user 65534, who could change it"},
        {01777, nobody, "it belongs to user 65534, who could change it"},
    };
    for (const Case &c : cases) {
        if (c.owner != 0 && geteuid() != 0) {
            std::printf("not root: the case of another user's folder is skipped\n");
            continue;
        }
        ASSERT_EQ(chmod(TempFolder().c_str(), c.mode), 0);
        ASSERT_EQ(chown(TempFolder().c_str(), c.owner ? c.owner : geteuid(), (gid_t)-1), 0);
        LauncherRun run = Run({});
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_FALSE(run.frame.empty());
        std::string said = c.passedOver
                               ? "qev-demo: the temporary folder is made in /tmp, not in " +
                                     TempFolder() + " ($TMPDIR): " + c.passedOver + "\n"
                               : "";
        EXPECT_EQ(run.errors, said) << std::oct << c.mode;
        EXPECT_TRUE(TempFolderIsEmpty());
    }
}

// The private folder is emptied through the descriptor it was made with:
// swapped for a link to another folder while the demo runs, it sends the
// removal nowhere else. What it was moved to is emptied; the link and the
// folder it names are left as they are.
TEST_F(InstalledLauncher, ASwappedFolderSendsTheRemovalNowhereElse)
{
    std::string victim = dir + "/victim";
    ASSERT_EQ(mkdir(victim.c_str(), 0755), 0);
    WriteBytes(victim + "/qev.pcx", Text("keep me"));
    Child launcher = Start({}, true);
    ASSERT_GT(HeldDemo(), 0) << "the demo did not show frame 1";
    std::vector<std::string> made = FolderListing(TempFolder());
    ASSERT_EQ(made.size(), 1u);
    std::string folder = TempFolder() + "/" + made[0], moved = TempFolder() + "/moved";
    ASSERT_EQ(rename(folder.c_str(), moved.c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), folder.c_str()), 0);
    // Released at once: the demo reads the quit request whenever it comes.
    kill(launcher.pid, SIGTERM);
    WriteBytes(dir + "/release", {});
    LauncherRun run = Finish(launcher);
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.errors;
    EXPECT_EQ(ReadBytes(victim + "/qev.pcx"), Text("keep me"));
    EXPECT_EQ(FolderListing(moved), std::vector<std::string>());
    struct stat info;
    EXPECT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

// A live launcher's folder is never taken for abandoned, whatever PID
// namespace the next launcher runs in, where the first one's process id
// means nothing. As root only: a PID namespace of its own.
TEST_F(InstalledLauncher, ALiveLaunchersFolderStaysWhateverNamespaceLooks)
{
    if (geteuid() != 0 || std::system("unshare --pid --fork true 2>/dev/null") != 0)
        GTEST_SKIP() << "needs root and unshare --pid to start a launcher in another namespace";
    Child first = Start({}, true, {"QEV_HOOK_QUIT_AFTER=1"});
    ASSERT_GT(HeldDemo(), 0) << "the demo did not show frame 1";
    std::vector<std::string> live = FolderListing(TempFolder());
    ASSERT_EQ(live.size(), 1u);
    LauncherRun second =
        Finish(Start({}, false, {}, {}, {"/usr/bin/unshare", "--pid", "--fork", "--kill-child"}));
    EXPECT_EQ(second.status, 0) << second.errors;
    EXPECT_EQ(FolderListing(TempFolder()), live) << "the live launcher's folder was removed";
    EXPECT_FALSE(ReadBytes(TempFolder() + "/" + live[0] + "/qev.pcx").empty());
    WriteBytes(dir + "/release", {});
    LauncherRun run = Finish(first);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(TempFolderIsEmpty());
}

// Without /proc the launcher cannot tell where it is, and refuses to start
// rather than run a qev_heightmap from wherever it was started. As root only:
// a mount namespace of its own, with /proc unmounted in it.
TEST_F(InstalledLauncher, WithoutProcItRunsNothingFromTheCurrentFolder)
{
    if (geteuid() != 0 || std::system("unshare --mount true 2>/dev/null") != 0) {
        GTEST_SKIP() << "needs root and unshare --mount to take /proc away";
    }
    std::string planted = dir + "/elsewhere/qev_heightmap";
    WriteBytes(planted, Text("#!/bin/sh\ntouch '" + dir + "/planted-ran'\n"));
    ASSERT_EQ(chmod(planted.c_str(), 0755), 0);
    std::string demo = dir + "/elsewhere/qev_demo_linux";
    WriteBytes(demo, Text("#!/bin/sh\ntouch '" + dir + "/planted-ran'\n"));
    ASSERT_EQ(chmod(demo.c_str(), 0755), 0);
    WriteBytes(dir + "/photo.png", PngFile(8, 8, PNG_COLOR_TYPE_GRAY, 8, false, Samples(64, 9)));
    LauncherRun run = Finish(Start({dir + "/photo.png"}, false, {}, {},
                                   {"/usr/bin/unshare", "--mount", "--propagation", "private", "sh",
                                    "-c", "umount -l /proc && exec \"$0\" \"$@\""}));
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_NE(run.errors.find("qev-demo: cannot tell which folder it was started from"),
              std::string::npos)
        << run.errors;
    EXPECT_TRUE(ReadBytes(dir + "/planted-ran").empty()) << "a planted program was run";
    EXPECT_TRUE(TempFolderIsEmpty());
}

// The environment the held demo runs with, NAME=VALUE a line.
std::string EnvironmentOf(pid_t pid)
{
    std::vector<uint8_t> bytes = ReadBytes("/proc/" + std::to_string(pid) + "/environ");
    std::string text(bytes.begin(), bytes.end());
    std::replace(text.begin(), text.end(), '\0', '\n');
    return "\n" + text;
}

// The SDL 1.2 library a program linked against it loads here.
std::string SdlLibraryPath()
{
    void *sdl = dlopen("libSDL-1.2.so.0", RTLD_LAZY | RTLD_LOCAL);
    link_map *map = nullptr;
    std::string path;
    if (sdl && dlinfo(sdl, RTLD_DI_LINKMAP, &map) == 0 && map)
        path = map->l_name;
    if (sdl)
        dlclose(sdl);
    return path;
}

// The window's scale goes to the demo through the compatibility layer's
// settings, pixel for pixel unless the user chose otherwise; a setting of
// the user's own holds unless --scale is given. With no X display to measure
// (the dummy driver here), the default is no scaling. With a library that
// cannot scale (the compatibility layer with its setting's name changed,
// standing in for the classic SDL 1.2), --scale says so once and the demo
// runs unscaled.
TEST_F(InstalledLauncher, TheWindowScaleGoesToTheCompatibilityLayer)
{
    std::string library = SdlLibraryPath();
    Bytes sdl = ReadBytes(library);
    const std::string name = "SDL12COMPAT_WINDOW_SCALING";
    auto at = std::search(sdl.begin(), sdl.end(), name.begin(), name.end());
    if (at == sdl.end()) {
        GTEST_SKIP() << library << " is the classic SDL 1.2, which cannot scale";
    }
    at[(long)name.size() - 1] = 'X';
    ASSERT_EQ(mkdir((dir + "/classic").c_str(), 0755), 0);
    WriteBytes(dir + "/classic/libSDL-1.2.so.0", sdl);
    struct Case {
        Args args, env;
        const char *scaling;  // SDL12COMPAT_WINDOW_SCALING, or NULL for none
        const char *method;   // SDL12COMPAT_SCALE_METHOD
        const char *says;     // on standard error
    } cases[] = {
        {{"--scale", "2"}, {}, "2", "nearest", ""},
        {{}, {}, nullptr, "nearest", ""},
        {{}, {"SDL12COMPAT_WINDOW_SCALING=3"}, "3", "nearest", ""},
        {{"--scale", "1"}, {"SDL12COMPAT_WINDOW_SCALING=3"}, "1", "nearest", ""},
        {{"--scale", "4"}, {"SDL12COMPAT_SCALE_METHOD=linear"}, "4", "linear", ""},
        {{"--scale", "3", "--scale", "2"},
         {"LD_LIBRARY_PATH=" + dir + "/classic"},
         nullptr,
         "nearest",
         "qev-demo: --scale 2 does nothing here: the demo runs on the classic SDL 1.2 library, "
         "which cannot scale its window; it stays 800 x 600\n"},
    };
    for (const Case &c : cases) {
        std::string what = (c.args.empty() ? "no option" : c.args[0] + " " + c.args[1]) +
                           (c.env.empty() ? "" : ", " + c.env[0]);
        Args env = c.env;
        env.push_back("QEV_HOOK_QUIT_AFTER=1");
        Child launcher = Start(c.args, true, env);
        pid_t demo = HeldDemo();
        ASSERT_GT(demo, 0) << what << ": the demo did not show frame 1";
        std::string environment = EnvironmentOf(demo);
        WriteBytes(dir + "/release", {});
        LauncherRun run = Finish(launcher);
        std::remove((dir + "/release").c_str());
        std::remove((dir + "/ready").c_str());
        EXPECT_EQ(run.status, 0) << what << ": " << run.errors;
        EXPECT_EQ(run.errors, c.says) << what;
        std::string scaling = "\nSDL12COMPAT_WINDOW_SCALING=";
        if (c.scaling)
            EXPECT_NE(environment.find(scaling + c.scaling + "\n"), std::string::npos) << what;
        else
            EXPECT_EQ(environment.find(scaling), std::string::npos) << what;
        EXPECT_NE(environment.find(std::string("\nSDL12COMPAT_SCALE_METHOD=") + c.method + "\n"),
                  std::string::npos)
            << what;
        EXPECT_TRUE(run.frame == FrameOne(prefix + "/share/qev/qev.pcx")) << what;
        EXPECT_TRUE(TempFolderIsEmpty()) << what;
    }
}

TEST_F(InstalledLauncher, HelpAndVersion)
{
    ChildCommand launcher;
    launcher.program = prefix + "/bin/qev-demo";
    launcher.args = {"--version"};
    ChildResult run = RunChild(launcher);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "qev-demo " QEV_VERSION "\n");
    launcher.args = {"--help"};
    run = RunChild(launcher);
    EXPECT_EQ(run.status, 0);
    std::string help = run.output;
    for (const char *word :
         {"Usage: qev-demo", "--blur", "--no-band", "--notify", "--scale", "--fullscreen", "--root",
          "--window-id ID", "XSCREENSAVER_WINDOW", "SDL12COMPAT_SYNC_TO_VBLANK",
          "SDL12COMPAT_WINDOW_SCALING", "TMPDIR", "Exit status", "--add-to-xscreensaver",
          "imageDirectory", "-h, --help"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
    EXPECT_NE(help.find(std::string("any ") + IMAGE_FORMATS + " image"), std::string::npos)
        << "the formats the tool reads";
    launcher.args = {"-h"};
    run = RunChild(launcher);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, help) << "-h is --help";
    EXPECT_TRUE(TempFolderIsEmpty());
}

}  // namespace
