// qev-demo's Linux layer (see launcher.h), its messages and its own folder:
// messages on standard error and, with --notify, on the desktop; the
// programs beside it; the conversion, qev_heightmap run as a child. The
// display and the scale are displayscale.cpp's, the show demoshow.cpp's,
// the children childprocesses.cpp's.
#include "launchersystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "childprocesses.h"
#include "convertoptions.h"
#include "launcher.h"
#include "shownname.h"
#include "stopsignals.h"

const char *const DEMO = "qev_demo_linux";
static const char *TOOL = "qev_heightmap";
// Where the default picture is, from the folder this program is in: as
// installed, and in the build folder.
static const char *INSTALLED_PICTURE = "/../share/qev/qev.pcx";

const bool SHOWS_IN_HOST_WINDOWS = true;
const char *const TEMP_BASE_NAMED = " ($TMPDIR)";
const char *const SYSTEM_OPTIONS =
    "  --scale N     show the window N times its size (N x 800 x 600), N from 1 to\n"
    "                8; --scale 1 turns scaling off. By default: the largest\n"
    "                whole scale at which the window and its frame fit the\n"
    "                screen, where it can be read (else 1)\n"
    "  --fullscreen  show it full screen, at the largest whole scale that fits the\n"
    "                monitor, centred on black; Escape, F11 or q ends it\n"
    "  --root, --window-id ID\n"
    "                run as an XScreenSaver hack (also -root, -window-id): draw\n"
    "                in $XSCREENSAVER_WINDOW when it is set, else in window ID,\n"
    "                else in the whole screen, at the largest whole scale that\n"
    "                fits, centred (a smaller window gets the frame scaled down).\n"
    "                With no PICTURE it shows what XScreenSaver's image settings in\n"
    "                ~/.xscreensaver choose, as its own image hacks do: a random\n"
    "                picture of the folder (chooseRandomImages, imageDirectory),\n"
    "                or the desktop's image (grabDesktopImages), else its own one\n"
    "  --notify      also show a refusal on the desktop, for a start from a file\n"
    "                manager, where no terminal shows it\n"
    "  --add-to-xscreensaver\n"
    "                add the hack to the programs of ~/.xscreensaver (the file\n"
    "                begun where there is none, the old one kept as\n"
    "                ~/.xscreensaver.before-qev-demo), say how to pick it, and exit\n";
const char *const SYSTEM_USAGE =
    "A refusal goes to standard error, and with --notify to the desktop too:\n"
    "through notify-send, else the notification service over D-Bus (gdbus),\n"
    "else a plain X dialog (xmessage). The screen's size is read from the X\n"
    "display, which has 2 s to answer (with several monitors, the one the\n"
    "pointer is on, where the window opens, centred: SDL_VIDEO_WINDOW_POS);\n"
    "elsewhere the scale is 1. On a screen smaller than the window, the frame\n"
    "is shown full screen unless a scale is asked for. The window is titled\n"
    "qev-demo - PICTURE, with the project's icon, and classed qev-demo\n"
    "(SDL_VIDEO_X11_WMCLASS), as the desktop entry says.\n"
    "\n"
    "The demo runs in a private temporary folder (under $TMPDIR when it is\n"
    "set and no other user could change it, otherwise /tmp, saying so),\n"
    "removed when it ends, and ends with qev-demo. It moves one step a\n"
    "screen refresh, through SDL12COMPAT_SYNC_TO_VBLANK=1 unless that is set\n"
    "already (0: unpaced). Where OpenGL is done in software, SDL draws into the\n"
    "window itself (SDL_RENDER_DRIVER=software, SDL_FRAMEBUFFER_ACCELERATION=0)\n"
    "and qev-pacer.so, preloaded, waits for each refresh (RandR's rate, else\n"
    "60 Hz). Its window is scaled by the SDL 1.2 compatibility\n"
    "layer, pixel for pixel: SDL12COMPAT_WINDOW_SCALING (a value set already is\n"
    "kept unless --scale is given) and SDL12COMPAT_SCALE_METHOD=nearest. The\n"
    "classic SDL 1.2 library cannot scale: its window stays 800 x 600.\n"
    "PICTURE must be a regular file.\n"
    "\n"
    "Exit status: the demo's (0 after a normal run, 255 when no window can be\n"
    "opened), 1 when the picture is refused or the folder cannot be made, 2 on\n"
    "bad usage, and 128 + N when signal N ended it.\n";

// What went wrong, for --notify; the last message said.
static std::string g_lastMessage;

// Each message is one line, the names in it shown escaped.
int Fail(const std::string &message, int status)
{
    g_lastMessage = ShownName(message);
    std::fprintf(stderr, "%s: %s\n", PROGRAM, g_lastMessage.c_str());
    return status;
}

int Usage(const std::string &problem)
{
    g_lastMessage = ShownName(problem);
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", PROGRAM,
                 g_lastMessage.c_str(), PROGRAM);
    return STATUS_USAGE;
}

int Tell(const std::string &text)
{
    std::fputs(text.c_str(), stdout);
    return 0;
}

int TellHelp(const std::string &help)
{
    return Tell(help);
}

// Runs a program found on the path, its output dropped, and waits for it.
// Returns whether it ran and ended with 0.
static bool RunQuietly(const std::vector<std::string> &args)
{
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    ProgramStart start = {-1, -1, null, null, null};
    pid_t pid = StartProgram(args, start);
    if (null >= 0)
        close(null);
    return pid > 0 && ReapChild(pid) == 0;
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
    if (int stopped = StopStatus())
        EndBySignal(stopped - 128);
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

std::string TempBase(std::string *)
{
    const char *base = std::getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

// The tool writes the picture in the place of the empty file.
int ConvertPicture(const std::string &own, FILE *, FILE *, const char *picture,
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
