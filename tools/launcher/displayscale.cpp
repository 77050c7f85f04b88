// The display the demo's window opens on, and its scale (see
// displayscale.h): the screen's size is read through Xlib in a child, so
// that a display that never answers holds the launcher briefly, with how
// OpenGL is done there and its refresh rate; the scale and the way of
// presenting go to the SDL 1.2 compatibility layer through its settings.
#include "displayscale.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "childprocesses.h"
#include "launcher.h"
#include "presentation.h"
#include "render/render.h"
#include "shownname.h"
#include "xlibrary.h"

static const char *SDL_LIBRARY = "libSDL-1.2.so.0";
// The library file is read for the scale's setting; a bigger file is no SDL.
static const long SDL_LIBRARY_MAX_BYTES = 64L << 20;
static const char *SCALE_SETTING = "SDL12COMPAT_WINDOW_SCALING";
static const char *SCALE_METHOD_SETTING = "SDL12COMPAT_SCALE_METHOD";
// How long the X display has to tell its screen's size.
static const int PROBE_SECONDS = 2;

// What the probe of the X display found, and the screen's size when it was
// read.
enum {
    SCREEN_NOT_OPENED = -1,  // the display refuses a connection or is not there
    SCREEN_UNKNOWN = 0,      // its size cannot be read (no libX11)
    SCREEN_READ = 1,
    SCREEN_SILENT = 2,  // it did not answer in time
};
static int g_screen = SCREEN_UNKNOWN;
static int g_screenWidth = 0, g_screenHeight = 0;
// Where that monitor is on the screen, and whether the probe read its place.
static int g_screenLeft = 0, g_screenTop = 0;
static bool g_placeRead = false;
// How OpenGL is done there (GL_... of presentation.h), and the refresh rate
// in millihertz (0: not read).
static int g_gl = GL_ABSENT, g_refresh = 0;
// Where SDL 1.2 opens its window; one the user set is kept.
static const char *POSITION_SETTING = "SDL_VIDEO_WINDOW_POS";
static const char *CENTRED_SETTING = "SDL_VIDEO_CENTERED";

static const char *Setting(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value ? value : NULL;
}

std::string WhyNoWindow(void)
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

bool OnX11(void)
{
    const char *driver = Setting("SDL_VIDEODRIVER");
    return Setting("DISPLAY") && (!driver || std::strcmp(driver, "x11") == 0);
}

// The monitor the window opens on: the one the pointer is on, as for full
// screen; else the primary monitor, else the smallest; the whole screen
// with none. area holds the whole screen's place and size on entry.
static void ReadWindowMonitor(Display *display, Window root, MonitorArea *area)
{
    std::vector<MonitorArea> monitors = ReadMonitors(display, root);
    Window pointerRoot, child;
    int x = -1, y = -1, childX, childY;
    unsigned int buttons;
    if (!g_queryPointer(display, root, &pointerRoot, &child, &x, &y, &childX, &childY, &buttons))
        x = y = -1;
    const MonitorArea *under = NULL, *primary = NULL, *smallest = NULL;
    for (const MonitorArea &m : monitors) {
        if (!under && x >= m.x && x < m.x + m.width && y >= m.y && y < m.y + m.height)
            under = &m;
        if (!primary && m.primary)
            primary = &m;
        if (!smallest || (long)m.width * m.height < (long)smallest->width * smallest->height)
            smallest = &m;
    }
    const MonitorArea *best = under ? under : primary ? primary : smallest;
    if (best)
        *area = *best;
}

// The place and size of the monitor a window would open on, of the X
// display named by DISPLAY (see ReadWindowMonitor), and how OpenGL is done
// there and the refresh rate (presentation.h). Returns SCREEN_READ,
// SCREEN_UNKNOWN or SCREEN_NOT_OPENED. It waits for as long as the display
// takes to answer.
static int ReadScreenSize(MonitorArea *area, int *gl, int *millihertz)
{
    if (!LoadXlib())
        return SCREEN_UNKNOWN;
    Display *display = g_openDisplay(NULL);
    if (!display)
        return SCREEN_NOT_OPENED;
    int screen = DefaultScreen(display);
    *area = {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen), false};
    ReadWindowMonitor(display, RootWindow(display, screen), area);
    ReadPresentation(display, screen, gl, millihertz);
    g_closeDisplay(display);
    return area->width > 0 && area->height > 0 ? SCREEN_READ : SCREEN_UNKNOWN;
}

// Reads the screen's size in a child, so that a display that never answers
// holds the launcher PROBE_SECONDS at most and a stop signal ends the wait.
// Returns 0, or 128 + the stop signal that came.
static int ProbeScreen(void)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return 0;
    pid_t pid = ForkChild();
    if (pid == 0) {
        MonitorArea area = {0, 0, 0, 0, false};
        int answer[7] = {0, 0, 0, 0, 0, GL_ABSENT, 0};
        answer[0] = ReadScreenSize(&area, &answer[5], &answer[6]);
        answer[1] = area.width;
        answer[2] = area.height;
        answer[3] = area.x;
        answer[4] = area.y;
        _exit(write(ends[1], answer, sizeof answer) == (ssize_t)sizeof answer ? 0 : 1);
    }
    close(ends[1]);
    int answer[7] = {SCREEN_SILENT, 0, 0, 0, 0, GL_ABSENT, 0};
    timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (pid > 0 && !StopStatus()) {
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
    if (pid > 0)
        EndChild(pid, SIGKILL);
    g_screen = pid > 0 ? answer[0] : SCREEN_UNKNOWN;
    g_screenWidth = answer[1];
    g_screenHeight = answer[2];
    g_screenLeft = answer[3];
    g_screenTop = answer[4];
    g_placeRead = g_screen == SCREEN_READ;
    g_gl = answer[5];
    g_refresh = answer[6];
    return StopStatus();
}

// Not before the demo is even started where there is no display to open a
// window on, nor on an X display that refuses the launcher, which would
// refuse the demo too.
int CheckDisplay(int show)
{
    if (!Setting("SDL_VIDEODRIVER") && !Setting("DISPLAY") && !Setting("WAYLAND_DISPLAY"))
        return Fail("no window can be opened: there is no display (neither DISPLAY nor "
                    "WAYLAND_DISPLAY is set)",
                    STATUS_NO_WINDOW);
    if (!OnX11())
        return show == SHOWN_IN_WINDOW
                   ? 0
                   : Fail("full screen and a host's window are X windows: they need an X "
                          "display (DISPLAY) and SDL's x11 driver");
    if (int stopped = ProbeScreen())
        return stopped;
    if (g_screen == SCREEN_NOT_OPENED && !Setting("WAYLAND_DISPLAY"))
        return Fail(WhyNoWindow(), STATUS_NO_WINDOW);
    if (g_screen == SCREEN_SILENT)
        std::fprintf(stderr,
                     "%s: the X display '%s' (DISPLAY) did not answer within %d s, so the size "
                     "of its screen is not known: the window is not scaled\n",
                     PROGRAM, ShownName(Setting("DISPLAY")).c_str(), PROBE_SECONDS);
    return 0;
}

void ReadScreenFacts(ScreenFacts *facts)
{
    bool read = g_screen == SCREEN_READ;
    facts->width = read ? g_screenWidth : 0;
    facts->height = read ? g_screenHeight : 0;
    facts->unscaled = g_screen == SCREEN_SILENT;
    facts->scaleSetting = SCALE_SETTING;
    facts->scaleSet = Setting(SCALE_SETTING);
}

// Whether the file at path holds text.
static bool FileHolds(const char *path, const char *text)
{
    FILE *file = std::fopen(path, "rb");
    if (!file)
        return false;
    std::vector<char> bytes;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 &&
           (long)bytes.size() < SDL_LIBRARY_MAX_BYTES)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    std::string all(bytes.begin(), bytes.end());
    return all.find(text) != std::string::npos;
}

bool LibraryScalesWindows(void)
{
    void *sdl = dlopen(SDL_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
    if (!sdl)
        return false;
    link_map *map = NULL;
    std::string path;
    if (dlinfo(sdl, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
        path = map->l_name;
    dlclose(sdl);
    return !path.empty() && FileHolds(path.c_str(), SCALE_SETTING);
}

// Pixel for pixel unless the user chose another method. A scale of 1 that
// nobody asked for leaves the window unscaled whatever the user's setting
// held (it was said to be ignored).
// Opens the window centred on its monitor, scale times the frame, unless
// the user placed it.
static void PlaceWindow(int scale)
{
    if (!g_placeRead || Setting(POSITION_SETTING) || Setting(CENTRED_SETTING))
        return;
    long x = g_screenLeft + (g_screenWidth - (long)scale * FRAME_WIDTH) / 2;
    long y = g_screenTop + (g_screenHeight - (long)scale * FRAME_HEIGHT) / 2;
    setenv(POSITION_SETTING,
           (std::to_string(x < 0 ? 0 : x) + "," + std::to_string(y < 0 ? 0 : y)).c_str(), 1);
}

void SetWindowScale(int scale, bool asked, const std::string &named)
{
    setenv(SCALE_METHOD_SETTING, "nearest", 0);
    PlaceWindow(LibraryScalesWindows() ? scale : 1);
    if (!LibraryScalesWindows()) {
        if (scale > 1)
            std::fprintf(stderr,
                         "%s: %s does nothing here: the demo runs on the classic SDL 1.2 "
                         "library, which cannot scale its window; it stays %d x %d\n",
                         PROGRAM, named.c_str(), FRAME_WIDTH, FRAME_HEIGHT);
        return;
    }
    if (scale == 1 && !asked)
        unsetenv(SCALE_SETTING);
    else
        setenv(SCALE_SETTING, std::to_string(scale).c_str(), 1);
}

void ScaleToHandedWindow(void)
{
    setenv(SCALE_METHOD_SETTING, "nearest", 1);
    unsetenv(SCALE_SETTING);
}

void PresentAtLeastCost(const std::string &own)
{
    // Only a screen the probe read was asked how it draws.
    if (g_screen == SCREEN_READ)
        ChoosePresentation(g_gl, g_refresh, FindPacer(own));
}
