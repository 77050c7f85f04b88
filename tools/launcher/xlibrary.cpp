// libX11's calls and RandR's monitors, looked up at run time (see
// xlibrary.h).
#include "xlibrary.h"

#include <dlfcn.h>

decltype(&XOpenDisplay) g_openDisplay;
decltype(&XCloseDisplay) g_closeDisplay;
decltype(&XInternAtom) g_internAtom;
decltype(&XCreateSimpleWindow) g_createWindow;
decltype(&XStoreName) g_storeName;
decltype(&XSetClassHint) g_setClassHint;
decltype(&XSetWMProtocols) g_setProtocols;
decltype(&XSetWMNormalHints) g_setNormalHints;
decltype(&XChangeProperty) g_changeProperty;
decltype(&XSelectInput) g_selectInput;
decltype(&XMapWindow) g_mapWindow;
decltype(&XMoveWindow) g_moveWindow;
decltype(&XMoveResizeWindow) g_moveResizeWindow;
decltype(&XGetInputFocus) g_getInputFocus;
decltype(&XSetInputFocus) g_setInputFocus;
decltype(&XGetWindowAttributes) g_getAttributes;
decltype(&XQueryPointer) g_queryPointer;
decltype(&XPending) g_pending;
decltype(&XNextEvent) g_nextEvent;
decltype(&XLookupKeysym) g_lookupKeysym;
decltype(&XSync) g_sync;
decltype(&XConnectionNumber) g_connection;
decltype(&XSetErrorHandler) g_setErrorHandler;
decltype(&XSetIOErrorHandler) g_setIOErrorHandler;
decltype(&XCreatePixmap) g_createPixmap;
decltype(&XCreatePixmapCursor) g_createPixmapCursor;
decltype(&XDefineCursor) g_defineCursor;
decltype(&XCreateBitmapFromData) g_createBitmap;
decltype(&XGetWindowProperty) g_getWindowProperty;
decltype(&XQueryTree) g_queryTree;
decltype(&XFree) g_free;
decltype(&XGetImage) g_getImage;

// RandR 1.5's monitor, as libXrandr lays it out; its header is not needed.
struct RandrMonitor {
    unsigned long name;
    int primary;
    int automatic;
    int outputs;
    int x, y, width, height;
    int widthMm, heightMm;
    unsigned long *outputList;
};
typedef RandrMonitor *(*GetMonitorsCall)(Display *, Window, Bool, int *);
typedef void (*FreeMonitorsCall)(RandrMonitor *);
static GetMonitorsCall g_getMonitors;
static FreeMonitorsCall g_freeMonitors;

// Looks up one call; false when the library lacks it.
template <typename Call> static bool Find(void *library, const char *name, Call *call)
{
    *call = (Call)dlsym(library, name);
    return *call != NULL;
}

bool LoadXlib(void)
{
    // libXrandr stays loaded: it keeps hooks on each display it is used on.
    void *randr = dlopen("libXrandr.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!randr || !Find(randr, "XRRGetMonitors", &g_getMonitors) ||
        !Find(randr, "XRRFreeMonitors", &g_freeMonitors))
        g_getMonitors = NULL;
    void *x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    return x11 && Find(x11, "XOpenDisplay", &g_openDisplay) &&
           Find(x11, "XCloseDisplay", &g_closeDisplay) && Find(x11, "XInternAtom", &g_internAtom) &&
           Find(x11, "XCreateSimpleWindow", &g_createWindow) &&
           Find(x11, "XStoreName", &g_storeName) && Find(x11, "XSetClassHint", &g_setClassHint) &&
           Find(x11, "XSetWMProtocols", &g_setProtocols) &&
           Find(x11, "XSetWMNormalHints", &g_setNormalHints) &&
           Find(x11, "XChangeProperty", &g_changeProperty) &&
           Find(x11, "XSelectInput", &g_selectInput) && Find(x11, "XMapWindow", &g_mapWindow) &&
           Find(x11, "XMoveWindow", &g_moveWindow) &&
           Find(x11, "XMoveResizeWindow", &g_moveResizeWindow) &&
           Find(x11, "XGetInputFocus", &g_getInputFocus) &&
           Find(x11, "XSetInputFocus", &g_setInputFocus) &&
           Find(x11, "XGetWindowAttributes", &g_getAttributes) &&
           Find(x11, "XQueryPointer", &g_queryPointer) && Find(x11, "XPending", &g_pending) &&
           Find(x11, "XNextEvent", &g_nextEvent) && Find(x11, "XLookupKeysym", &g_lookupKeysym) &&
           Find(x11, "XSync", &g_sync) && Find(x11, "XConnectionNumber", &g_connection) &&
           Find(x11, "XSetErrorHandler", &g_setErrorHandler) &&
           Find(x11, "XSetIOErrorHandler", &g_setIOErrorHandler) &&
           Find(x11, "XCreatePixmap", &g_createPixmap) && Find(x11, "XGetImage", &g_getImage) &&
           Find(x11, "XCreatePixmapCursor", &g_createPixmapCursor) &&
           Find(x11, "XDefineCursor", &g_defineCursor) &&
           Find(x11, "XCreateBitmapFromData", &g_createBitmap) &&
           Find(x11, "XGetWindowProperty", &g_getWindowProperty) &&
           Find(x11, "XQueryTree", &g_queryTree) && Find(x11, "XFree", &g_free);
}

std::vector<MonitorArea> ReadMonitors(Display *display, Window root)
{
    std::vector<MonitorArea> areas;
    int count = 0;
    RandrMonitor *monitors = g_getMonitors ? g_getMonitors(display, root, True, &count) : NULL;
    for (int i = 0; monitors && i < count; i++) {
        const RandrMonitor &m = monitors[i];
        if (m.width > 0 && m.height > 0)
            areas.push_back({m.x, m.y, m.width, m.height, m.primary != 0});
    }
    if (monitors)
        g_freeMonitors(monitors);
    return areas;
}
