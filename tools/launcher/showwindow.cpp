// The show's windows (see showwindow.h), made through libX11 as xlibrary.h
// loads it.
// It runs in a child of the launcher of its own, so that a display that
// goes away, which ends an Xlib program, ends only the watch.
#include "showwindow.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "render/render.h"
#include "saverframe.h"
#include "xlibrary.h"

static const char *NAME = "qev-demo";
// How long a window manager has to map the full-screen window, and how long
// its size must stay put before the child's is fixed.
static const int MAP_WAIT_MS = 3000;
static const int SETTLE_MS = 250;

static Display *g_display;
static Window g_top;         // the full-screen window, or the host's
static Window g_demoWindow;  // the child the demo draws in
static int g_demoWidth, g_demoHeight;
static Atom g_protocols, g_deleteWindow;

// A request the server refused (the host's window gone under it, say) is
// seen in what follows; it does not end the watch by itself.
static int g_lastError;
static int NoteError(Display *, XErrorEvent *error)
{
    g_lastError = error->error_code;
    return 0;
}

// The display gone: Xlib ends the program after this, so it ends as lost.
static int EndLost(Display *)
{
    _exit(SHOW_LOST);
}

static long MillisecondsSince(const timespec &start)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// Whether an event comes within ms milliseconds.
static bool EventWithin(int ms)
{
    if (g_pending(g_display))
        return true;
    pollfd from = {g_connection(g_display), POLLIN, 0};
    return poll(&from, 1, ms) > 0 && g_pending(g_display);
}

// The child's place in an area of width x height: the frame's, at the
// largest whole scale, where the demo's SDL fits it; else the frame as it
// is, centred.
static FramePlace PlaceChild(int width, int height, bool scaling)
{
    if (scaling)
        return FitFrame(width, height);
    FramePlace place = {(width - FRAME_WIDTH) / 2, (height - FRAME_HEIGHT) / 2, FRAME_WIDTH,
                        FRAME_HEIGHT};
    return place;
}

// The monitor that holds the point x, y of the screen whose root window is
// root: its place and size. False when RandR cannot tell, or no monitor
// holds the point.
static bool ReadMonitorAt(Window root, int x, int y, MonitorArea *area)
{
    for (const MonitorArea &m : ReadMonitors(g_display, root)) {
        if (x >= m.x && x < m.x + m.width && y >= m.y && y < m.y + m.height) {
            *area = m;
            return true;
        }
    }
    return false;
}

// The full-screen window, black, named and classed as the launcher's, on the
// monitor the pointer is on (else the whole screen), asked of the window
// manager as full screen; with none, it covers that monitor as made.
static Window MakeFullScreenWindow(Window root)
{
    XWindowAttributes screen;
    if (!g_getAttributes(g_display, root, &screen))
        return 0;
    MonitorArea monitor = {0, 0, screen.width, screen.height, false};
    Window under, child;
    int x = 0, y = 0, childX, childY;
    unsigned int buttons;
    if (g_queryPointer(g_display, root, &under, &child, &x, &y, &childX, &childY, &buttons))
        ReadMonitorAt(root, x, y, &monitor);
    int left = monitor.x, top = monitor.y, width = monitor.width, height = monitor.height;
    unsigned long black = BlackPixelOfScreen(screen.screen);
    Window window = g_createWindow(g_display, root, left, top, (unsigned)width, (unsigned)height, 0,
                                   black, black);
    g_storeName(g_display, window, NAME);
    Atom utf8 = g_internAtom(g_display, "UTF8_STRING", False);
    g_changeProperty(g_display, window, g_internAtom(g_display, "_NET_WM_NAME", False), utf8, 8,
                     PropModeReplace, (const unsigned char *)NAME, (int)std::strlen(NAME));
    XClassHint names = {(char *)NAME, (char *)NAME};
    g_setClassHint(g_display, window, &names);
    g_setProtocols(g_display, window, &g_deleteWindow, 1);
    XSizeHints hints;
    std::memset(&hints, 0, sizeof hints);
    hints.flags = USPosition | USSize;
    hints.x = left;
    hints.y = top;
    hints.width = width;
    hints.height = height;
    g_setNormalHints(g_display, window, &hints);
    Atom fullscreen = g_internAtom(g_display, "_NET_WM_STATE_FULLSCREEN", False);
    g_changeProperty(g_display, window, g_internAtom(g_display, "_NET_WM_STATE", False), XA_ATOM,
                     32, PropModeReplace, (const unsigned char *)&fullscreen, 1);
    g_selectInput(g_display, window, KeyPressMask | StructureNotifyMask);
    g_mapWindow(g_display, window);
    return window;
}

// Waits for the window manager to map the window and settle its size.
static void WaitForMapped(Window window)
{
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    bool mapped = false;
    long quietSince = 0;
    while (MillisecondsSince(start) < MAP_WAIT_MS) {
        long now = MillisecondsSince(start);
        if (mapped && now - quietSince >= SETTLE_MS)
            return;
        if (!EventWithin(mapped ? (int)(SETTLE_MS - (now - quietSince)) : 50))
            continue;
        XEvent event;
        g_nextEvent(g_display, &event);
        if (event.xany.window != window)
            continue;
        if (event.type == MapNotify)
            mapped = true;
        quietSince = MillisecondsSince(start);
    }
}

unsigned long OpenShowWindows(const ShowRequest &request, std::string *problem)
{
    if (!LoadXlib()) {
        *problem = "libX11, which it draws the window with, cannot be loaded";
        return 0;
    }
    g_display = g_openDisplay(NULL);
    if (!g_display) {
        *problem = "the X display refused it or is gone";
        return 0;
    }
    g_setErrorHandler(NoteError);
    g_setIOErrorHandler(EndLost);
    g_protocols = g_internAtom(g_display, "WM_PROTOCOLS", False);
    g_deleteWindow = g_internAtom(g_display, "WM_DELETE_WINDOW", False);
    Window root = DefaultRootWindow(g_display);
    if (request.fullscreen) {
        g_top = MakeFullScreenWindow(root);
        if (g_top)
            WaitForMapped(g_top);
    } else {
        g_top = request.host ? (Window)request.host : root;
        g_selectInput(g_display, g_top, StructureNotifyMask);
    }
    XWindowAttributes area;
    g_sync(g_display, False);
    if (!g_top || !g_getAttributes(g_display, g_top, &area)) {
        *problem = request.fullscreen ? "the X display refused a full-screen window"
                                      : "the window it was given to draw in is not there";
        return 0;
    }
    FramePlace place = PlaceChild(area.width, area.height, request.scaling);
    g_demoWidth = place.width;
    g_demoHeight = place.height;
    unsigned long black = BlackPixelOfScreen(area.screen);
    g_demoWindow = g_createWindow(g_display, g_top, place.x, place.y, (unsigned)place.width,
                                  (unsigned)place.height, 0, black, black);
    // Keys come to the child where no window manager gives the focus to
    // the full-screen window; a host's child hears no keys: its host does.
    g_selectInput(g_display, g_demoWindow,
                  StructureNotifyMask | (request.fullscreen ? KeyPressMask : 0));
    g_mapWindow(g_display, g_demoWindow);
    g_sync(g_display, False);
    if (g_lastError) {
        *problem = "the X display refused the window the demo draws in";
        return 0;
    }
    return g_demoWindow;
}

// Whether the event ends the show; a new size of the area recentres the child.
static bool EndsShow(XEvent *event)
{
    switch (event->type) {
    case KeyPress: {
        KeySym key = g_lookupKeysym(&event->xkey, 0);
        return key == XK_Escape || key == XK_F11 || key == XK_q;
    }
    case ClientMessage:
        return event->xclient.message_type == g_protocols &&
               (Atom)event->xclient.data.l[0] == g_deleteWindow;
    case ConfigureNotify:
        if (event->xconfigure.window == g_top)
            g_moveWindow(g_display, g_demoWindow, (event->xconfigure.width - g_demoWidth) / 2,
                         (event->xconfigure.height - g_demoHeight) / 2);
        return false;
    case DestroyNotify:
        return event->xdestroywindow.window == g_top ||
               event->xdestroywindow.window == g_demoWindow;
    default:
        return false;
    }
}

int WatchShowWindows(void)
{
    for (;;) {
        if (!EventWithin(-1))
            continue;
        XEvent event;
        g_nextEvent(g_display, &event);
        if (EndsShow(&event))
            return SHOW_ENDED;
    }
}
