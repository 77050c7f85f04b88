// qev-demo's Linux layer (see launcher.h): the demo and qev_heightmap run
// as children, a stop signal handed on to them; messages on standard error
// and, with --notify, on the desktop; the display checked and the window
// scaled through the SDL 1.2 compatibility layer's settings.
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "convertoptions.h"
#include "launcher.h"
#include "render/render.h"
#include "showwindow.h"
#include "stopsignals.h"
#include "windowscale.h"

static const int STATUS_NO_WINDOW = 255;  // the demo's, when SDL or its video cannot start
static const char *DEMO = "qev_demo_linux";
static const char *TOOL = "qev_heightmap";
// Where the default picture is, from the folder this program is in: as
// installed, and in the build folder.
static const char *INSTALLED_PICTURE = "/../share/qev/qev.pcx";
static const char *PACE_SETTING = "SDL12COMPAT_SYNC_TO_VBLANK";
static const char *SCALE_SETTING = "SDL12COMPAT_WINDOW_SCALING";
static const char *SCALE_METHOD_SETTING = "SDL12COMPAT_SCALE_METHOD";
static const char *WINDOW_CLASS_SETTING = "SDL_VIDEO_X11_WMCLASS";
static const char *WINDOW_ID_SETTING = "SDL_WINDOWID";
// A hack that kept the screensaver from starting would deactivate its own host.
static const char *ALLOW_SCREENSAVER_SETTING = "SDL_VIDEO_ALLOW_SCREENSAVER";
// How long the X display has to tell its screen's size.
static const int PROBE_SECONDS = 2;

const char *const TEMP_BASE_NAMED = " ($TMPDIR)";
const char *const SYSTEM_USAGE =
    "A refusal goes to standard error, and with --notify to the desktop too:\n"
    "through notify-send, else the notification service over D-Bus (gdbus),\n"
    "else a plain X dialog (xmessage). The screen's size is read from the X\n"
    "display, which has 2 s to answer; elsewhere the scale is 1. The window's\n"
    "class is qev-demo (SDL_VIDEO_X11_WMCLASS), as the desktop entry says.\n"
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
// The child that keeps a full-screen or hosted show's windows.
static volatile sig_atomic_t g_keeper = 0;

static void PassOnStop(int signal)
{
    g_stopSignal = signal;
    if (g_child > 0)
        kill((pid_t)g_child, signal);
    if (g_keeper > 0)
        kill((pid_t)g_keeper, signal);
}

// What went wrong, for --notify; the last message said.
static std::string g_lastMessage;

int Fail(const std::string &message, int status)
{
    std::fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
    g_lastMessage = message;
    return status;
}

int Usage(const std::string &problem)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", PROGRAM,
                 problem.c_str(), PROGRAM);
    g_lastMessage = problem;
    return STATUS_USAGE;
}

int Tell(const std::string &text)
{
    std::fputs(text.c_str(), stdout);
    return 0;
}

void StartLauncher(void)
{
    ReportChildren();
    CatchStopSignals(PassOnStop);
}

int StopStatus(void)
{
    return g_stopSignal ? 128 + g_stopSignal : 0;
}

// Runs a program found on the path, its output dropped, and waits for it.
// Returns whether it ran and ended with 0.
static bool RunQuietly(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (const std::string &a : args)
        argv.push_back((char *)a.c_str());
    argv.push_back(NULL);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    pid_t waited = pid;
    while (pid > 0 && (waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    return pid > 0 && waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// text as a string in GVariant's text form, which gdbus reads its
// arguments in.
static std::string VariantString(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\\' || c == '\'')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

// From a file manager no terminal shows the messages: the last one goes to
// the desktop's notifications, through notify-send where it is installed,
// else straight to the notification service over D-Bus, else in a plain X
// dialog.
static void Notify(const std::string &message)
{
    if (RunQuietly({"notify-send", "--app-name=qev-demo", "--", PROGRAM, message}))
        return;
    if (RunQuietly({"gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                    "--object-path", "/org/freedesktop/Notifications", "--method",
                    "org.freedesktop.Notifications.Notify", "--", VariantString(PROGRAM), "0", "''",
                    VariantString(PROGRAM), VariantString(message), "[]", "{}", "-1"}))
        return;
    RunQuietly({"xmessage", "-center", "-buttons", "OK", "-default", "OK",
                std::string(PROGRAM) + ": " + message});
}

int EndLauncher(int status, const LauncherOptions &options)
{
    if (g_stopSignal)
        EndBySignal(g_stopSignal);
    if (status != 0 && options.notify && !g_lastMessage.empty())
        Notify(g_lastMessage);
    return status;
}

int FindOwnFolder(std::string *own)
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return Fail("cannot tell which folder it was started from (/proc/self/exe cannot be "
                    "read), so it will not look for qev_demo_linux and qev_heightmap anywhere");
    path[n] = '\0';
    char *slash = std::strrchr(path, '/');
    if (slash)
        *slash = '\0';
    *own = path;
    for (const char *sibling : {DEMO, TOOL}) {
        if (access((*own + "/" + sibling).c_str(), X_OK) != 0)
            return Fail(std::string("cannot find ") + sibling + " beside it, in " + *own);
    }
    return 0;
}

static bool IsFile(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string DefaultPicture(const std::string &own)
{
    std::string installed = own + INSTALLED_PICTURE;
    return IsFile(installed) ? installed : own + "/" + PICTURE;
}

static const char *Setting(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value ? value : NULL;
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

// Whether the demo's window would open on the X display the launcher has:
// the only screen whose size it reads.
static bool OnX11(void)
{
    const char *driver = Setting("SDL_VIDEODRIVER");
    return Setting("DISPLAY") && (!driver || std::strcmp(driver, "x11") == 0);
}

std::string TempBase(std::string *)
{
    const char *base = Setting("TMPDIR");
    return base ? base : "/tmp";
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

// Forks a child of the launcher's, prepared as PrepareChild prepares it,
// unless a stop signal has come (then -1, errno EINTR). *record holds the
// child's pid (0 when there is none) before a stop signal can be taken, so
// that the handler ends it. Returns fork's value, 0 in the child.
static pid_t ForkChild(volatile sig_atomic_t *record)
{
    sigset_t saved;
    HoldStopSignals(&saved);
    pid_t launcher = getpid();
    pid_t pid = g_stopSignal ? -1 : fork();
    if (pid == 0) {
        PrepareChild(launcher, &saved);
        return 0;
    }
    int forkErrno = g_stopSignal && pid < 0 ? EINTR : errno;
    *record = pid > 0 ? pid : 0;
    RestoreSignalMask(&saved);
    errno = forkErrno;
    return pid;
}

// What the probe of the X display found (SCREEN_... of windowscale.h, or
// SCREEN_SILENT), and the screen's size when it was read.
static const int SCREEN_SILENT = 2;  // it did not answer in time
static int g_screen = SCREEN_UNKNOWN;
static int g_screenWidth = 0, g_screenHeight = 0;

// Reads the screen's size in a child, so that a display that never answers
// holds the launcher PROBE_SECONDS at most and a stop signal ends the wait.
// Returns 0, or 128 + the stop signal that came.
static int ProbeScreen(void)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return 0;
    pid_t pid = ForkChild(&g_child);
    if (pid == 0) {
        int answer[3] = {0, 0, 0};
        answer[0] = ReadScreenSize(&answer[1], &answer[2]);
        _exit(write(ends[1], answer, sizeof answer) == (ssize_t)sizeof answer ? 0 : 1);
    }
    close(ends[1]);
    int answer[3] = {SCREEN_SILENT, 0, 0};
    timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (pid > 0 && !g_stopSignal) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        long waited = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (waited >= PROBE_SECONDS * 1000)
            break;
        pollfd answering = {ends[0], POLLIN, 0};
        if (poll(&answering, 1, (int)(PROBE_SECONDS * 1000 - waited)) > 0) {
            if (read(ends[0], answer, sizeof answer) != (ssize_t)sizeof answer)
                answer[0] = SCREEN_UNKNOWN;
            break;
        }
    }
    close(ends[0]);
    if (pid > 0) {
        kill(pid, SIGKILL);
        while (waitpid(pid, NULL, 0) < 0 && errno == EINTR) {
        }
    }
    g_child = 0;
    g_screen = pid > 0 ? answer[0] : SCREEN_UNKNOWN;
    g_screenWidth = answer[1];
    g_screenHeight = answer[2];
    return StopStatus();
}

// Whether a window can be opened: not before the demo is even started where
// there is no display to open one on, nor on an X display that refuses the
// launcher, which would refuse the demo too.
int CheckDisplay(void)
{
    if (!Setting("SDL_VIDEODRIVER") && !Setting("DISPLAY") && !Setting("WAYLAND_DISPLAY"))
        return Fail("no window can be opened: there is no display (neither DISPLAY nor "
                    "WAYLAND_DISPLAY is set)",
                    STATUS_NO_WINDOW);
    if (!OnX11())
        return 0;
    if (int stopped = ProbeScreen())
        return stopped;
    if (g_screen == SCREEN_NOT_OPENED && !Setting("WAYLAND_DISPLAY"))
        return Fail(WhyNoWindow(), STATUS_NO_WINDOW);
    if (g_screen == SCREEN_SILENT)
        std::fprintf(stderr,
                     "%s: the X display '%s' (DISPLAY) did not answer within %d s, so the size "
                     "of its screen is not known: the window is not scaled\n",
                     PROGRAM, Setting("DISPLAY"), PROBE_SECONDS);
    return 0;
}

// The scale the compatibility layer shows the demo's window at, pixel for
// pixel unless the user chose another method: the one asked for (1: none),
// else the user's own setting, taken as --scale is, else the largest that
// fits the screen. Returns 0, or the status to end with.
int ChooseWindowScale(int asked)
{
    setenv(SCALE_METHOD_SETTING, "nearest", 0);
    std::string named = "--scale " + std::to_string(asked);  // where the scale comes from
    if (const char *inherited = asked ? NULL : Setting(SCALE_SETTING)) {
        named = std::string(SCALE_SETTING) + "=" + inherited;
        if (!ParseNumber(inherited, 1, MAX_WINDOW_SCALE, &asked))
            std::fprintf(stderr,
                         "%s: %s='%s' is ignored: it takes a whole number from 1 to %d, as "
                         "--scale does\n",
                         PROGRAM, SCALE_SETTING, inherited, MAX_WINDOW_SCALE);
    }
    bool known = g_screen == SCREEN_READ;
    int scale = g_screen == SCREEN_SILENT ? 1
                : asked                   ? asked
                : known
                    ? LargestFittingScale(g_screenWidth, g_screenHeight, FRAME_WIDTH, FRAME_HEIGHT)
                    : 1;
    if (scale > 1 && known &&
        ((long)scale * FRAME_WIDTH > g_screenWidth || (long)scale * FRAME_HEIGHT > g_screenHeight))
        return Usage(named + " makes a window of " + std::to_string(scale * FRAME_WIDTH) + " x " +
                     std::to_string(scale * FRAME_HEIGHT) + ", larger than the screen (" +
                     std::to_string(g_screenWidth) + " x " + std::to_string(g_screenHeight) + ")");
    if (!LibraryScalesWindows()) {
        if (scale > 1)
            std::fprintf(stderr,
                         "%s: %s does nothing here: the demo runs on the classic SDL 1.2 "
                         "library, which cannot scale its window; it stays %d x %d\n",
                         PROGRAM, named.c_str(), FRAME_WIDTH, FRAME_HEIGHT);
        return 0;
    }
    if (scale == 1 && asked == 0)
        unsetenv(SCALE_SETTING);
    else
        setenv(SCALE_SETTING, std::to_string(scale).c_str(), 1);
    return 0;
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

// A child's exit status, or 128 + the signal that ended it.
static int ChildStatus(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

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
    pid_t pid = ForkChild(&g_child);
    if (pid == 0) {
        if (messages)
            dup2(pipeEnds[1], 2);
        if (how == IN_FOLDER ? fchdir(folder.fd) != 0 : fcntl(folder.fd, F_SETFD, 0) != 0)
            _exit(STATUS_FAILED);
        execv(argv[0], argv.data());
        std::fprintf(stderr, "%s: cannot run %s: %s\n", PROGRAM, argv[0], std::strerror(errno));
        _exit(STATUS_FAILED);
    }
    int startErrno = errno;
    if (messages) {
        close(pipeEnds[1]);
        if (pid > 0)
            PassOnMessages(pipeEnds[0], GivenFolder(folder), folder.path);
        close(pipeEnds[0]);
    }
    if (pid < 0 && startErrno == EINTR && g_stopSignal)
        return 128 + g_stopSignal;
    if (pid < 0)
        return Fail(std::string("cannot start ") + argv[0] + ": " + std::strerror(startErrno));
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    g_child = 0;
    if (waited < 0)
        return Fail(std::string("lost track of ") + argv[0] + ": " + std::strerror(errno));
    return ChildStatus(status);
}

int ConvertPicture(const std::string &own, FILE *, const char *picture,
                   const LauncherOptions &options, const PrivateFolder &folder)
{
    std::vector<std::string> args = {own + "/" + TOOL, "convert"};
    args.insert(args.end(), options.written.begin(), options.written.end());
    args.push_back("--");
    args.push_back(picture);
    args.push_back(GivenFolder(folder) + "/" + PICTURE);
    int status = RunAndWait(args, folder, GIVEN_FOLDER);
    return status == 0 ? 0 : status >= 128 ? status : STATUS_FAILED;
}

// Starts the keeper of the show's windows, which hands back the id of the
// window the demo draws in, then one byte, how the show ended, when it
// does, keeping its windows until it is ended itself: the demo goes first.
// Returns its pid and the pipe it speaks through, or -1 with the status to
// end with in *status, said.
static pid_t StartKeeper(const ShowRequest &request, unsigned long *child, int *from, int *status)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        *status = Fail(std::string("cannot make its window: ") + std::strerror(errno));
        return -1;
    }
    pid_t pid = ForkChild(&g_keeper);
    if (pid == 0) {
        close(ends[0]);
        std::string problem;
        unsigned long made = OpenShowWindows(request, &problem);
        // No window: 0, then why, for the launcher to say.
        if (write(ends[1], &made, sizeof made) != (ssize_t)sizeof made || !made) {
            ssize_t said = write(ends[1], problem.data(), problem.size());
            _exit(said < 0 ? STATUS_FAILED : STATUS_NO_WINDOW);
        }
        char how = (char)WatchShowWindows();
        if (write(ends[1], &how, 1) != 1)
            _exit(STATUS_FAILED);
        for (;;)
            pause();
    }
    int forkErrno = errno;
    close(ends[1]);
    *child = 0;
    ssize_t n = -1;
    while (pid > 0 && (n = read(ends[0], child, sizeof *child)) < 0 && errno == EINTR &&
           !g_stopSignal) {
    }
    if (pid > 0 && n == (ssize_t)sizeof *child && *child) {
        *from = ends[0];
        return pid;
    }
    std::string problem;
    char text[256];
    for (ssize_t got = 0;
         pid > 0 && n == (ssize_t)sizeof *child && (got = read(ends[0], text, sizeof text)) > 0;)
        problem.append(text, (size_t)got);
    close(ends[0]);
    if (pid < 0) {
        *status = g_stopSignal
                      ? StopStatus()
                      : Fail(std::string("cannot make its window: ") + std::strerror(forkErrno));
        return -1;
    }
    kill(pid, SIGKILL);
    int ended = 0;
    while (waitpid(pid, &ended, 0) < 0 && errno == EINTR) {
    }
    g_keeper = 0;
    *status = g_stopSignal ? StopStatus()
                           : Fail("cannot show the demo: " +
                                      (problem.empty() ? "no window could be made" : problem),
                                  STATUS_NO_WINDOW);
    return -1;
}

// Starts the demo in the folder. Returns its pid, or -1.
static pid_t StartDemo(const std::string &demo, const PrivateFolder &folder)
{
    pid_t pid = ForkChild(&g_child);
    if (pid == 0) {
        if (fchdir(folder.fd) != 0)
            _exit(STATUS_FAILED);
        char *argv[] = {(char *)demo.c_str(), NULL};
        execv(argv[0], argv);
        std::fprintf(stderr, "%s: cannot run %s: %s\n", PROGRAM, argv[0], std::strerror(errno));
        _exit(STATUS_FAILED);
    }
    return pid;
}

// Ends pid and waits for it.
static void EndChild(pid_t pid)
{
    kill(pid, SIGTERM);
    while (waitpid(pid, NULL, 0) < 0 && errno == EINTR) {
    }
}

// How often the launcher looks whether the demo has ended while it waits
// for the keeper's word.
static const int SHOW_POLL_MS = 100;

// The demo drawn into a window the keeper made: its own full-screen one,
// or a child of the host's. Whichever of the two ends first ends the other,
// the demo before the windows it draws in. Returns the demo's status when
// it ended first, else 0 for a show the user or its host ended.
static int RunShown(const std::string &own, const PrivateFolder &folder,
                    const LauncherOptions &options)
{
    if (!OnX11())
        return Fail("full screen and a host's window are X windows: they need an X display "
                    "(DISPLAY) and SDL's x11 driver");
    ShowRequest request = {options.show == SHOWN_FULL_SCREEN, options.hostWindow,
                           LibraryScalesWindows()};
    if (!request.scaling)
        std::fprintf(stderr,
                     "%s: the demo runs on the classic SDL 1.2 library, which cannot scale its "
                     "frame: it is shown at %d x %d, centred\n",
                     PROGRAM, FRAME_WIDTH, FRAME_HEIGHT);
    // The compatibility layer fits the frame to the child once, at start,
    // pixel for pixel.
    setenv(SCALE_METHOD_SETTING, "nearest", 1);
    unsetenv(SCALE_SETTING);
    if (options.show == SHOWN_HOSTED)
        setenv(ALLOW_SCREENSAVER_SETTING, "1", 1);
    unsigned long child = 0;
    int status = 0, from = -1;
    pid_t keeper = StartKeeper(request, &child, &from, &status);
    if (keeper < 0)
        return status;
    setenv(WINDOW_ID_SETTING, std::to_string(child).c_str(), 1);
    std::string demo = own + "/" + DEMO;
    pid_t pid = StartDemo(demo, folder);
    int demoStatus = -1;
    char how = SHOW_LOST;
    bool showEnded = false;
    if (pid < 0)
        demoStatus = g_stopSignal ? StopStatus()
                                  : Fail("cannot start " + demo + ": " + std::strerror(errno));
    while (demoStatus < 0 && !showEnded && !g_stopSignal) {
        int ended = 0;
        if (waitpid(pid, &ended, WNOHANG) == pid) {
            demoStatus = ChildStatus(ended);
            break;
        }
        pollfd word = {from, POLLIN, 0};
        if (poll(&word, 1, SHOW_POLL_MS) > 0)
            showEnded = true;
    }
    if (showEnded && read(from, &how, 1) != 1)
        how = SHOW_LOST;
    if (demoStatus < 0 && pid > 0)
        EndChild(pid);
    g_child = 0;
    EndChild(keeper);
    g_keeper = 0;
    close(from);
    unsetenv(WINDOW_ID_SETTING);
    if (g_stopSignal)
        return StopStatus();
    if (demoStatus == STATUS_NO_WINDOW)
        return Fail(WhyNoWindow(), demoStatus);
    if (demoStatus >= 0)
        return demoStatus;
    if (how != SHOW_ENDED)
        return Fail("the X display went away", STATUS_NO_WINDOW);
    return 0;
}

int RunDemo(const std::string &own, const PrivateFolder &folder, const LauncherOptions &options)
{
    setenv(PACE_SETTING, "1", 0);
    // The window's class, which pairs it with the desktop entry and its icon.
    setenv(WINDOW_CLASS_SETTING, PROGRAM, 1);
    if (options.show != SHOWN_IN_WINDOW)
        return RunShown(own, folder, options);
    int status = RunAndWait({own + "/" + DEMO}, folder, IN_FOLDER);
    if (status == STATUS_NO_WINDOW)
        Fail(WhyNoWindow(), status);
    return status;
}
