// The screen's size through Xlib, the SDL library's kind, and the scale that
// fits (see windowscale.h). libX11 and libXrandr are opened at run time, so
// that the launcher runs where they are not installed.
#include "windowscale.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static const char *SDL_LIBRARY = "libSDL-1.2.so.0";
static const char *SCALE_SETTING_NAME = "SDL12COMPAT_WINDOW_SCALING";
// The library file is read for that name; a bigger file is no SDL.
static const long SDL_LIBRARY_MAX_BYTES = 64L << 20;

// Xlib's and RandR's calls as they are exported; a display is opaque here.
typedef void *(*OpenDisplayCall)(const char *);
typedef int (*CloseDisplayCall)(void *);
typedef int (*DefaultScreenCall)(void *);
typedef int (*DisplaySideCall)(void *, int);
typedef unsigned long (*RootWindowCall)(void *, int);
// RandR 1.5's monitor, as libXrandr lays it out.
struct RandrMonitor {
    unsigned long name;
    int primary;
    int automatic;
    int outputs;
    int x, y, width, height;
    int widthMm, heightMm;
    unsigned long *outputList;
};
typedef RandrMonitor *(*GetMonitorsCall)(void *, unsigned long, int, int *);
typedef void (*FreeMonitorsCall)(RandrMonitor *);

// The primary monitor's size, else the smallest one's, through libXrandr
// (randr, which may be NULL); 0 when RandR cannot tell.
static int ReadMonitorSize(void *randr, void *display, unsigned long root, int *width, int *height)
{
    if (!randr)
        return 0;
    GetMonitorsCall getMonitors = (GetMonitorsCall)dlsym(randr, "XRRGetMonitors");
    FreeMonitorsCall freeMonitors = (FreeMonitorsCall)dlsym(randr, "XRRFreeMonitors");
    int count = 0, best = -1;
    RandrMonitor *monitors =
        getMonitors && freeMonitors ? getMonitors(display, root, 1, &count) : NULL;
    for (int i = 0; monitors && i < count; i++) {
        const RandrMonitor &m = monitors[i];
        if (m.width <= 0 || m.height <= 0)
            continue;
        if (m.primary) {
            best = i;
            break;
        }
        if (best < 0 ||
            (long)m.width * m.height < (long)monitors[best].width * monitors[best].height)
            best = i;
    }
    if (best >= 0) {
        *width = monitors[best].width;
        *height = monitors[best].height;
    }
    if (monitors)
        freeMonitors(monitors);
    return best >= 0;
}

int ReadScreenSize(int *width, int *height)
{
    void *x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!x11)
        return SCREEN_UNKNOWN;
    OpenDisplayCall openDisplay = (OpenDisplayCall)dlsym(x11, "XOpenDisplay");
    CloseDisplayCall closeDisplay = (CloseDisplayCall)dlsym(x11, "XCloseDisplay");
    DefaultScreenCall defaultScreen = (DefaultScreenCall)dlsym(x11, "XDefaultScreen");
    DisplaySideCall displayWidth = (DisplaySideCall)dlsym(x11, "XDisplayWidth");
    DisplaySideCall displayHeight = (DisplaySideCall)dlsym(x11, "XDisplayHeight");
    RootWindowCall rootWindow = (RootWindowCall)dlsym(x11, "XRootWindow");
    bool calls =
        openDisplay && closeDisplay && defaultScreen && displayWidth && displayHeight && rootWindow;
    void *display = calls ? openDisplay(NULL) : NULL;
    if (!display) {
        dlclose(x11);
        return calls ? SCREEN_NOT_OPENED : SCREEN_UNKNOWN;
    }
    int screen = defaultScreen(display);
    *width = displayWidth(display, screen);
    *height = displayHeight(display, screen);
    // Unloaded only once the display, and with it RandR's hooks on it, is closed.
    void *randr = dlopen("libXrandr.so.2", RTLD_LAZY | RTLD_LOCAL);
    ReadMonitorSize(randr, display, rootWindow(display, screen), width, height);
    closeDisplay(display);
    if (randr)
        dlclose(randr);
    dlclose(x11);
    return *width > 0 && *height > 0 ? SCREEN_READ : SCREEN_UNKNOWN;
}

bool ReadMonitorAt(void *display, unsigned long root, int x, int y, int *left, int *top, int *width,
                   int *height)
{
    void *randr = dlopen("libXrandr.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!randr)
        return false;
    GetMonitorsCall getMonitors = (GetMonitorsCall)dlsym(randr, "XRRGetMonitors");
    FreeMonitorsCall freeMonitors = (FreeMonitorsCall)dlsym(randr, "XRRFreeMonitors");
    int count = 0;
    RandrMonitor *monitors =
        getMonitors && freeMonitors ? getMonitors(display, root, 1, &count) : NULL;
    bool found = false;
    for (int i = 0; monitors && i < count && !found; i++) {
        const RandrMonitor &m = monitors[i];
        found = m.width > 0 && m.height > 0 && x >= m.x && x < m.x + m.width && y >= m.y &&
                y < m.y + m.height;
        if (found) {
            *left = m.x;
            *top = m.y;
            *width = m.width;
            *height = m.height;
        }
    }
    if (monitors)
        freeMonitors(monitors);
    // libXrandr stays loaded: it has hooks on the display, which stays open.
    return found;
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
    return !path.empty() && FileHolds(path.c_str(), SCALE_SETTING_NAME);
}

int LargestFittingScale(int screenWidth, int screenHeight, int frameWidth, int frameHeight)
{
    int scale = 1;
    while (scale < MAX_WINDOW_SCALE &&
           (long)(scale + 1) * frameWidth + WINDOW_ROOM_X <= screenWidth &&
           (long)(scale + 1) * frameHeight + WINDOW_ROOM_Y <= screenHeight)
        scale++;
    return scale;
}
