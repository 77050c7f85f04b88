// qev-demo: shows a picture with the demo in one command. The demo reads
// "qev.pcx" from the folder it runs in and takes no arguments, so this puts
// the picture there, in a private temporary folder: the installed default
// picture, a PCX the demo shows as it is, or any other image converted first
// by qev_heightmap. It runs the demo paced by the display's vsync, waits for
// it, removes the folder on every path, signals included, and ends with the
// demo's status. It runs only the demo and the tool beside it.
//
// C++ rather than a shell script: it decides whether a PCX is one the demo
// accepts with the demo's own reader, and it can hand a signal on to the
// demo and still clean up before it ends the same way.
#include <fcntl.h>
#include <getopt.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convertoptions.h"
#include "demopicture.h"
#include "inputfile.h"
#include "optionproblem.h"
#include "privatefolder.h"
#include "render/render.h"
#include "stopsignals.h"
#include "windowscale.h"

static const char *PROGRAM = "qev-demo";
static const int STATUS_FAILED = 1;
static const int STATUS_USAGE = 2;
static const int STATUS_NO_WINDOW = 255;  // the demo's, when SDL or its video cannot start
static const char *DEMO = "qev_demo_linux";
static const char *TOOL = "qev_heightmap";
static const char *PICTURE = "qev.pcx";
// Where the default picture is, from the folder this program is in: as
// installed, and in the build folder.
static const char *INSTALLED_PICTURE = "/../share/qev/qev.pcx";
static const char *PACE_SETTING = "SDL12COMPAT_SYNC_TO_VBLANK";
static const char *SCALE_SETTING = "SDL12COMPAT_WINDOW_SCALING";
static const char *SCALE_METHOD_SETTING = "SDL12COMPAT_SCALE_METHOD";
// The private folders are named for the launcher that made them, so that a
// later one can tell those whose launcher is gone.
static const char *FOLDER_PREFIX = "qev-demo-";

static const char *USAGE_TEXT =
    "Usage: qev-demo [OPTION]... [PICTURE]\n"
    "\n"
    "Shows PICTURE with the bump-mapping demo: an 800 x 600 PCX that the demo\n"
    "reads as it is, or any PNG, JPEG, GIF, BMP, PGM, PCX or WebP image, which is\n"
    "first turned into one by 'qev_heightmap convert', in the relief band. With\n"
    "no PICTURE it shows the demo's own picture. Close the window to end it.\n"
    "\n"
    "Options of the conversion (see 'qev_heightmap --help'):\n"
    "  --fill, --fit, --blur R, --invert, --floor N, --ceiling N\n"
    "  --no-band     convert without the relief band: heights 0 (red ground)\n"
    "                and 255 (drawn black) stay as they are; with the band, the\n"
    "                default, the flat white and black of a page or a logo lie\n"
    "                inside the lit range, and the light shows them\n"
    "\n"
    "  --scale N     show the window N times its size (N x 800 x 600), N from 1 to\n"
    "                8; --scale 1 turns scaling off. By default: the largest\n"
    "                whole scale at which the window and its frame fit the\n"
    "                screen (X11; 1 where the screen cannot be read)\n"
    "  --notify      also show a refusal as a desktop notification (notify-send),\n"
    "                for a start from a file manager, where no terminal shows it\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "The demo runs in a private temporary folder (under $TMPDIR when it is\n"
    "set and no other user could change it, otherwise /tmp, saying so),\n"
    "removed when it ends, and ends with qev-demo. It moves one step a\n"
    "screen refresh, through SDL12COMPAT_SYNC_TO_VBLANK=1 unless that is set\n"
    "already (0: unpaced). Its window is scaled by the SDL 1.2 compatibility\n"
    "layer, pixel for pixel: SDL12COMPAT_WINDOW_SCALING (a value set already is\n"
    "kept unless --scale is given) and SDL12COMPAT_SCALE_METHOD=nearest. The\n"
    "classic SDL 1.2 library cannot scale: its window stays 800 x 600.\n"
    "PICTURE must be a regular file.\n"
    "\n"
    "Exit status: the demo's (0 after a normal run, 255 when no window can be\n"
    "opened), 1 when the picture is refused or the folder cannot be made, 2 on\n"
    "bad usage, and 128 + N when signal N ended it.\n";

// The child being waited for, to hand a stop signal on to; and the signal
// that came, to end with once the folder is gone. A handler sees nothing
// else, so these two are kept where it can.
static volatile sig_atomic_t g_child = 0;
static volatile sig_atomic_t g_stopSignal = 0;

static void PassOnStop(int signal)
{
    g_stopSignal = signal;
    if (g_child > 0)
        kill((pid_t)g_child, signal);
}

// What went wrong, for --notify; the last message said.
static std::string g_lastMessage;

static int Fail(const std::string &message, int status = STATUS_FAILED)
{
    std::fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
    g_lastMessage = message;
    return status;
}

static int Usage(const std::string &problem)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", PROGRAM,
                 problem.c_str(), PROGRAM);
    g_lastMessage = problem;
    return STATUS_USAGE;
}

// The folder this program is in, which holds the demo and the tool too;
// empty when the system cannot say (no /proc): never the current folder.
static std::string OwnFolder(void)
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "";
    path[n] = '\0';
    char *slash = std::strrchr(path, '/');
    if (slash)
        *slash = '\0';
    return path;
}

static bool IsFile(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

static std::string DefaultPicture(const std::string &folder)
{
    std::string installed = folder + INSTALLED_PICTURE;
    return IsFile(installed) ? installed : folder + "/" + PICTURE;
}

static const char *Setting(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value ? value : NULL;
}

// Why no window can be opened before the demo is even started: no display
// to open one on. Empty when there may be one.
static std::string NoDisplay(void)
{
    if (Setting("SDL_VIDEODRIVER") || Setting("DISPLAY") || Setting("WAYLAND_DISPLAY"))
        return "";
    return "no window can be opened: there is no display (neither DISPLAY nor WAYLAND_DISPLAY "
           "is set)";
}

// What the demo's status 255 most likely means, from the settings it ran with.
static std::string WhyNoWindow(void)
{
    std::string why = "no window could be opened: ";
    if (const char *driver = Setting("SDL_VIDEODRIVER"))
        return why + "SDL's video driver '" + driver + "' (SDL_VIDEODRIVER) could not start";
    if (const char *display = Setting("DISPLAY"))
        return why + "the X display '" + display +
               "' (DISPLAY) refused it or is gone; is its server running, and may you use it?";
    if (const char *wayland = Setting("WAYLAND_DISPLAY"))
        return why + "the Wayland display '" + wayland + "' (WAYLAND_DISPLAY) refused it";
    return why + "there is no display";
}

// Copies the first `bytes` bytes of in, the file at from, into a new file
// name in the open folder. Returns 0, or the status to end with when it
// fails, said in a message naming the side that failed (to, for it).
static int CopyStart(FILE *in, const std::string &from, int folder, const char *name,
                     const std::string &to, long bytes)
{
    int fd = openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    FILE *out = fd >= 0 ? fdopen(fd, "wb") : NULL;
    if (!out) {
        int e = errno;
        if (fd >= 0)
            close(fd);
        return Fail("cannot write the picture into " + to + ": " + std::strerror(e));
    }
    char buf[65536];
    long left = bytes;
    bool readFailed = std::fseek(in, 0, SEEK_SET) != 0, writeFailed = false;
    while (left > 0 && !readFailed && !g_stopSignal) {
        size_t n = std::fread(buf, 1, left < (long)sizeof buf ? (size_t)left : sizeof buf, in);
        if (n == 0) {
            readFailed = true;
            break;
        }
        if (std::fwrite(buf, 1, n, out) != n) {
            writeFailed = true;
            break;
        }
        left -= (long)n;
    }
    int readErrno = errno;
    if (std::fclose(out) != 0)
        writeFailed = true;
    int writeErrno = errno;
    if (g_stopSignal)
        return 128 + g_stopSignal;
    if (writeFailed)
        return Fail("cannot write the picture into " + to + ": " + std::strerror(writeErrno));
    if (readFailed)
        return Fail("cannot read " + from + ": " + std::strerror(readErrno ? readErrno : EIO));
    return 0;
}

static long FileSize(FILE *file)
{
    struct stat info;
    return fstat(fileno(file), &info) == 0 ? (long)info.st_size : -1;
}

// What a child does before it runs its program: the caller's signal
// dispositions back, and an end when the launcher ends (a SIGKILL included),
// so that no demo is left running with nobody to remove its folder.
static void PrepareChild(pid_t launcher, const sigset_t *saved)
{
    ResetStopSignals();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != launcher)
        _exit(128 + SIGTERM);
    RestoreSignalMask(saved);
}

// The tool's messages, as the launcher's: its name in front of each line,
// and the path it was given for the folder (through a descriptor) told as
// the folder's own, shown.
static void PassOnMessages(int from, const std::string &given, const std::string &shown)
{
    const std::string tool = std::string(TOOL) + ": ";
    std::string line;
    char buf[4096];
    for (;;) {
        ssize_t n = read(from, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        line.append(buf, (size_t)n);
        size_t end;
        while ((end = line.find('\n')) != std::string::npos) {
            std::string text = line.substr(0, end);
            for (size_t at; !given.empty() && (at = text.find(given)) != std::string::npos;)
                text.replace(at, given.size(), shown);
            if (text.rfind(tool, 0) == 0)
                Fail(text.substr(tool.size()));
            else if (!text.empty())
                std::fprintf(stderr, "%s\n", text.c_str());
            line.erase(0, end + 1);
        }
    }
    if (!line.empty())
        std::fprintf(stderr, "%s\n", line.c_str());
}

// The path through which a child handed the folder's descriptor reaches it.
static std::string GivenFolder(const PrivateFolder &folder)
{
    return "/proc/self/fd/" + std::to_string(folder.fd);
}

// How a child sees the private folder: as the folder it runs in (the
// demo), or as an open descriptor it is handed, with its messages coming
// back through the launcher (the tool).
enum { IN_FOLDER, GIVEN_FOLDER };

// Runs args[0] and waits for it, handing on any stop signal. Returns its
// exit status, or 128 + the signal that ended it.
static int RunAndWait(const std::vector<std::string> &args, const PrivateFolder &folder, int how)
{
    bool messages = how == GIVEN_FOLDER;
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (const std::string &a : args)
        argv.push_back((char *)a.c_str());
    argv.push_back(NULL);
    int pipeEnds[2] = {-1, -1};
    if (messages && pipe2(pipeEnds, O_CLOEXEC) != 0)
        return Fail(std::string("cannot start ") + argv[0] + ": " + std::strerror(errno));
    sigset_t saved;
    HoldStopSignals(&saved);
    if (g_stopSignal) {
        RestoreSignalMask(&saved);
        return 128 + g_stopSignal;
    }
    pid_t launcher = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        PrepareChild(launcher, &saved);
        if (messages)
            dup2(pipeEnds[1], 2);
        if (how == IN_FOLDER ? fchdir(folder.fd) != 0 : fcntl(folder.fd, F_SETFD, 0) != 0)
            _exit(STATUS_FAILED);
        execv(argv[0], argv.data());
        std::fprintf(stderr, "%s: cannot run %s: %s\n", PROGRAM, argv[0], std::strerror(errno));
        _exit(STATUS_FAILED);
    }
    int startErrno = errno;
    g_child = pid > 0 ? pid : 0;
    RestoreSignalMask(&saved);
    if (messages) {
        close(pipeEnds[1]);
        if (pid > 0)
            PassOnMessages(pipeEnds[0], GivenFolder(folder), folder.path);
        close(pipeEnds[0]);
    }
    if (pid < 0)
        return Fail(std::string("cannot start ") + argv[0] + ": " + std::strerror(startErrno));
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    g_child = 0;
    if (waited < 0)
        return Fail(std::string("lost track of ") + argv[0] + ": " + std::strerror(errno));
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

static std::string TempBase(void)
{
    const char *base = Setting("TMPDIR");
    return base ? base : "/tmp";
}

// Puts the picture into the folder as qev.pcx. Returns 0, or the status to
// end with when it is refused.
struct Options {
    std::vector<std::string> convert;  // the user's, for qev_heightmap convert
    bool band;
    bool notify;
    int scale;  // the window's, from --scale; 0: chosen to fit the screen
};

static int PlacePicture(const std::string &own, const char *picture, const Options &options,
                        const PrivateFolder &folder)
{
    std::string target = folder.path + "/" + PICTURE;
    std::string from = picture ? picture : DefaultPicture(own);
    std::string why;
    FILE *in = OpenInputFile(from.c_str(), &why);
    if (!in)
        return Fail("cannot read " + from + ": " + why);
    static uint32_t entries[FRAME_WIDTH * FRAME_HEIGHT];
    long dataEnd = FileSize(in);
    if (!picture || ShownAsItIs(in, !options.convert.empty(), entries, &dataEnd)) {
        int status = CopyStart(in, from, folder.fd, PICTURE, target, dataEnd);
        std::fclose(in);
        return status;
    }
    std::fclose(in);
    std::vector<std::string> args = {own + "/" + TOOL, "convert"};
    if (!options.band)
        args.push_back("--no-band");
    args.insert(args.end(), options.convert.begin(), options.convert.end());
    args.push_back("--");
    args.push_back(picture);
    args.push_back(GivenFolder(folder) + "/" + PICTURE);
    int status = RunAndWait(args, folder, GIVEN_FOLDER);
    return status == 0 ? 0 : status >= 128 ? status : STATUS_FAILED;
}

// Reads the options. Returns -1 to go on, or the status to end with.
static int ReadOptions(int argc, char **argv, Options *options)
{
    enum { OPT_HELP = CONVERT_OPTIONS_END, OPT_VERSION, OPT_NOTIFY, OPT_SCALE };
    static const option longOptions[] = {{"help", no_argument, NULL, OPT_HELP},
                                         {"version", no_argument, NULL, OPT_VERSION},
                                         {"no-band", no_argument, NULL, OPT_NO_BAND},
                                         {"notify", no_argument, NULL, OPT_NOTIFY},
                                         {"scale", required_argument, NULL, OPT_SCALE},
                                         {"fit", no_argument, NULL, OPT_FIT},
                                         {"fill", no_argument, NULL, OPT_FILL},
                                         {"invert", no_argument, NULL, OPT_INVERT},
                                         {"blur", required_argument, NULL, OPT_BLUR},
                                         {"floor", required_argument, NULL, OPT_FLOOR},
                                         {"ceiling", required_argument, NULL, OPT_CEILING},
                                         {NULL, 0, NULL, 0}};
    options->band = true;
    options->notify = false;
    options->scale = 0;
    // The conversion's options are checked here as the tool reads them, so
    // that a usage error is the launcher's own, and handed on as written.
    ConvertOptions checked;
    DefaultConvertOptions(&checked);
    bool shaping = false;
    std::string problem;
    opterr = 0;
    int c, index = 0;
    while ((c = getopt_long(argc, argv, ":", longOptions, &index)) != -1) {
        switch (c) {
        case OPT_HELP:
            std::fputs(USAGE_TEXT, stdout);
            return 0;
        case OPT_VERSION:
            std::printf("%s %s\n", PROGRAM, QEV_VERSION);
            return 0;
        case OPT_NO_BAND:
            options->band = false;
            break;
        case OPT_NOTIFY:
            options->notify = true;
            break;
        case OPT_SCALE:
            if (!ParseNumber(optarg, 1, MAX_WINDOW_SCALE, &options->scale))
                return Usage("--scale takes a whole number from 1 to " +
                             std::to_string(MAX_WINDOW_SCALE) + ", not '" + optarg + "'");
            break;
        default: {
            int taken = TakeConvertOption(c, optarg, &checked, &shaping, &problem);
            if (taken < 0)
                return Usage(OptionProblem(c, argv));
            if (taken == 0)
                return Usage(problem);
            options->convert.push_back(std::string("--") + longOptions[index].name);
            if (longOptions[index].has_arg == required_argument)
                options->convert.push_back(optarg);
            break;
        }
        }
    }
    if (argc - optind > 1)
        return Usage("it shows one picture at a time");
    if (!CheckConvertOptions(&checked, &problem))
        return Usage(problem);
    return -1;
}

// From a file manager no terminal shows the messages: the last one goes to
// the desktop's notifications, where notify-send is there to show it.
static void Notify(const std::string &message)
{
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execlp("notify-send", "notify-send", "--app-name=qev-demo", "qev-demo", message.c_str(),
               (char *)NULL);
        _exit(127);
    }
    int status;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Whether the demo's window would open on the X display the launcher has:
// the only screen whose size it reads.
static bool OnX11(void)
{
    const char *driver = Setting("SDL_VIDEODRIVER");
    return Setting("DISPLAY") && (!driver || std::strcmp(driver, "x11") == 0);
}

// Sets the scale the compatibility layer shows the demo's window at, pixel
// for pixel unless the user chose another method: the one asked for (0:
// none), else the user's own setting, else the largest that fits the screen.
// Returns 0, or the status to end with.
static int ChooseWindowScale(int asked)
{
    setenv(SCALE_METHOD_SETTING, "nearest", 0);
    if (asked == 0 && Setting(SCALE_SETTING))
        return 0;
    int width = 0, height = 0;
    bool known = OnX11() && ReadScreenSize(&width, &height);
    int scale = asked   ? asked
                : known ? LargestFittingScale(width, height, FRAME_WIDTH, FRAME_HEIGHT)
                        : 1;
    if (asked == 0 && scale == 1)
        return 0;
    if (asked && known &&
        ((long)scale * FRAME_WIDTH > width || (long)scale * FRAME_HEIGHT > height))
        return Usage("--scale " + std::to_string(scale) + " makes a window of " +
                     std::to_string(scale * FRAME_WIDTH) + " x " +
                     std::to_string(scale * FRAME_HEIGHT) + ", larger than the screen (" +
                     std::to_string(width) + " x " + std::to_string(height) + ")");
    if (!LibraryScalesWindows()) {
        if (asked > 1)
            std::fprintf(stderr,
                         "%s: --scale %d does nothing here: the demo runs on the classic SDL "
                         "1.2 library, which cannot scale its window; it stays %d x %d\n",
                         PROGRAM, asked, FRAME_WIDTH, FRAME_HEIGHT);
        return 0;
    }
    setenv(SCALE_SETTING, std::to_string(scale).c_str(), 1);
    return 0;
}

// Everything between the options and the end: the folder made, the picture
// placed, the demo run. Returns the status to end with.
static int Show(const char *picture, const Options &options)
{
    std::string own = OwnFolder();
    if (own.empty())
        return Fail("cannot tell which folder it was started from (/proc/self/exe cannot be "
                    "read), so it will not look for qev_demo_linux and qev_heightmap anywhere");
    for (const char *sibling : {DEMO, TOOL}) {
        if (access((own + "/" + sibling).c_str(), X_OK) != 0)
            return Fail(std::string("cannot find ") + sibling + " beside it, in " + own);
    }
    std::string noDisplay = NoDisplay();
    if (!noDisplay.empty())
        return Fail(noDisplay, STATUS_NO_WINDOW);
    if (int status = ChooseWindowScale(options.scale))
        return status;
    std::string base, note, why;
    int baseFolder = OpenTempBase(TempBase(), &base, &note, &why);
    if (baseFolder < 0)
        return Fail("cannot make a temporary folder in " + base + " ($TMPDIR): " + why);
    if (!note.empty())
        std::fprintf(stderr, "%s: the temporary folder is made in %s, not in %s ($TMPDIR): %s\n",
                     PROGRAM, base.c_str(), TempBase().c_str(), note.c_str());
    RemoveAbandonedFolders(baseFolder, FOLDER_PREFIX);
    PrivateFolder folder;
    if (!MakePrivateFolder(baseFolder, base, FOLDER_PREFIX + std::to_string(getpid()) + "-",
                           &folder)) {
        int e = errno;
        close(baseFolder);
        return Fail("cannot make a temporary folder in " + base +
                    " ($TMPDIR): " + std::strerror(e));
    }
    int status = PlacePicture(own, picture, options, folder);
    if (status == 0) {
        setenv(PACE_SETTING, "1", 0);
        status = RunAndWait({own + "/" + DEMO}, folder, IN_FOLDER);
        if (status == STATUS_NO_WINDOW)
            Fail(WhyNoWindow(), status);
    }
    RemovePrivateFolder(&folder);
    close(baseFolder);
    return status;
}

int main(int argc, char *argv[])
{
    Options options;
    int status = ReadOptions(argc, argv, &options);
    if (status < 0) {
        const char *picture = optind < argc ? argv[optind] : NULL;
        ReportChildren();
        CatchStopSignals(PassOnStop);
        status = Show(picture, options);
    }
    if (g_stopSignal)
        EndBySignal(g_stopSignal);
    if (status != 0 && options.notify && !g_lastMessage.empty())
        Notify(g_lastMessage);
    return status;
}
