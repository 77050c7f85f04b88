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
#include <string>

#include "render/render.h"
#include "saverframe.h"
#include "windowname.h"
#include "xlibrary.h"

static const char *NAME = "qev-demo";
// How long a window manager has to map the full-screen window, or a host
// its own (XScreenSaver's preview maps it a moment after it starts the
// hack), and how long the full-screen window's size must stay put before
// the child's is fixed.
static const int MAP_WAIT_MS = 5000;
static const int SETTLE_MS = 250;
// How often a host's window is looked at while it is not yet shown.
static const int MAP_LOOK_MS = 50;
// Beside Xlib's map states: the window is not there.
static const int WINDOW_GONE = -1;

static Display *g_display;
static Window g_top;         // the full-screen window, or the host's
static Window g_demoWindow;  // the child the demo draws in
static int g_demoWidth, g_demoHeight;
static bool g_scaling;
static Atom g_protocols, g_deleteWindow;
// The area's size last told, and since when, while the child is still to
// be fitted to it.
static bool g_refitting;
static int g_areaWidth, g_areaHeight;
static timespec g_resized;
// Where the keyboard's focus was before the demo started, given back when
// its SDL takes it for the child: the host keeps its keys.
static Window g_focus;
static int g_focusRevert;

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

// An empty cursor on the window and those in it, so that the pointer does
// not cover the frame; it shows again once the windows are gone.
static void HidePointer(Window window)
{
    static const char clear[1] = {0};
    Pixmap empty = g_createBitmap(g_display, window, clear, 1, 1);
    XColor black;
    std::memset(&black, 0, sizeof black);
    Cursor none = g_createPixmapCursor(g_display, empty, empty, &black, &black, 0, 0);
    g_defineCursor(g_display, window, none);
}

// The full-screen window, black, named and classed as the launcher's, on the
// monitor the pointer is on (else the whole screen), asked of the window
// manager as full screen; with none, it covers that monitor as made.
static Window MakeFullScreenWindow(Window root, const char *title)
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
    NameWindow(g_display, window, title);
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
    HidePointer(window);
    g_mapWindow(g_display, window);
    return window;
}

// Waits for the window manager to map the window and settle its size.
// Returns whether it was mapped.
static bool WaitForMapped(Window window)
{
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    bool mapped = false;
    long quietSince = 0;
    while (MillisecondsSince(start) < MAP_WAIT_MS) {
        long now = MillisecondsSince(start);
        if (mapped && now - quietSince >= SETTLE_MS)
            return true;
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
    return mapped;
}

// Waits for the host's window to be shown (its parents too): a child of
// one that is not cannot be given the focus, which the demo's SDL does,
// and the demo would end at once. Returns its state then.
static int WaitForViewable(Window window, XWindowAttributes *area)
{
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (!g_getAttributes(g_display, window, area))
            return WINDOW_GONE;
        if (area->map_state == IsViewable || MillisecondsSince(start) >= MAP_WAIT_MS)
            return area->map_state;
        usleep(MAP_LOOK_MS * 1000);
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
    bool shown = true;
    if (request.fullscreen) {
        g_top = MakeFullScreenWindow(root, request.title);
        shown = g_top && WaitForMapped(g_top);
    } else {
        g_top = request.host ? (Window)request.host : root;
        g_selectInput(g_display, g_top, StructureNotifyMask);
    }
    XWindowAttributes area;
    g_sync(g_display, False);
    int state = g_top ? WaitForViewable(g_top, &area) : WINDOW_GONE;
    if (state == WINDOW_GONE) {
        *problem = request.fullscreen ? "the X display refused a full-screen window"
                                      : "the window it was given to draw in is not there";
        return 0;
    }
    if (!shown || state != IsViewable) {
        *problem = std::string(request.fullscreen ? "its full-screen window"
                                                  : "the window it was given to draw in") +
                   " was not shown within " + std::to_string(MAP_WAIT_MS / 1000) + " s";
        return 0;
    }
    int revert = RevertToParent;
    g_getInputFocus(g_display, &g_focus, &revert);
    g_focusRevert = revert;
    g_scaling = request.scaling;
    g_areaWidth = area.width;
    g_areaHeight = area.height;
    FramePlace place = PlaceChild(area.width, area.height, request.scaling);
    g_demoWidth = place.width;
    g_demoHeight = place.height;
    unsigned long black = BlackPixelOfScreen(area.screen);
    g_demoWindow = g_createWindow(g_display, g_top, place.x, place.y, (unsigned)place.width,
                                  (unsigned)place.height, 0, black, black);
    // Keys come to the child where no window manager gives the focus to
    // the full-screen window; a host's child hears no keys: its host does.
    g_selectInput(g_display, g_demoWindow,
                  StructureNotifyMask | FocusChangeMask | (request.fullscreen ? KeyPressMask : 0));
    if (request.fullscreen)
        HidePointer(g_demoWindow);
    g_mapWindow(g_display, g_demoWindow);
    g_sync(g_display, False);
    if (g_lastError) {
        *problem = "the X display refused the window the demo draws in";
        return 0;
    }
    return g_demoWindow;
}

// The child fitted to the area again, as at the start, where the demo's SDL
// fits its frame to the child; else centred in it. Returns whether its size
// changed.
static bool RefitChild(void)
{
    FramePlace place = PlaceChild(g_areaWidth, g_areaHeight, g_scaling);
    bool resized = place.width != g_demoWidth || place.height != g_demoHeight;
    g_demoWidth = place.width;
    g_demoHeight = place.height;
    g_moveResizeWindow(g_display, g_demoWindow, place.x, place.y, (unsigned)place.width,
                       (unsigned)place.height);
    return resized;
}

// Whether the event ends the show; a new size of the area recentres the
// child, to be fitted to it once it stays put, and the focus taken by the
// child goes back where it was.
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
        if (event->xconfigure.window == g_top) {
            g_areaWidth = event->xconfigure.width;
            g_areaHeight = event->xconfigure.height;
            g_moveWindow(g_display, g_demoWindow, (g_areaWidth - g_demoWidth) / 2,
                         (g_areaHeight - g_demoHeight) / 2);
            g_refitting = true;
            clock_gettime(CLOCK_MONOTONIC, &g_resized);
        }
        return false;
    case FocusIn:
        // Given to the child itself; not the pointer's passing under a
        // focus that follows it.
        if (event->xfocus.window == g_demoWindow && event->xfocus.mode == NotifyNormal &&
            (event->xfocus.detail == NotifyAncestor || event->xfocus.detail == NotifyNonlinear ||
             event->xfocus.detail == NotifyInferior) &&
            g_focus != g_demoWindow)
            g_setInputFocus(g_display, g_focus, g_focusRevert, CurrentTime);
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
        long settled = g_refitting ? SETTLE_MS - MillisecondsSince(g_resized) : -1;
        if (!EventWithin(g_refitting ? (int)(settled > 0 ? settled : 0) : -1)) {
            if (g_refitting && MillisecondsSince(g_resized) >= SETTLE_MS) {
                g_refitting = false;
                if (RefitChild())
                    return SHOW_REFITTED;
            }
            continue;
        }
        XEvent event;
        g_nextEvent(g_display, &event);
        if (EndsShow(&event))
            return SHOW_ENDED;
    }
}
