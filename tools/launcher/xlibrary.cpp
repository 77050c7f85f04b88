// libX11's calls and RandR's monitors and refresh rate, looked up at run
// time (see xlibrary.h).
#include "xlibrary.h"

#include <dlfcn.h>

#include <cmath>

// Pointers here are null until LoadXlib fills them, and the calls to X go through them. libX11 is
// needed whole, while RandR is optional and comes in two independent groups, the monitor calls and
// the refresh rate calls. A group with a missing call is switched off by nulling its first
// pointer, which is the one ReadMonitors and ReadRefreshMillihertz test before they report an
// empty list or 0. The refresh rate is traced from an output to its CRTC, to that CRTC's mode, to
// the mode's timings.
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

// RandR's records as libXrandr lays them out (only the leading fields read
// here), and its calls; its header is not needed. 1.5's monitor:
struct RandrMonitor {
    // libXrandr allocates these records as one array and ReadMonitors indexes it, so the struct's
    // whole size must match the library's, down to the fields nobody reads here.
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
// 1.3's screen resources, outputs and CRTCs, for the refresh rate:
struct RandrModeInfo {
    // Resources hold an array of these that CrtcMillihertz steps through, so trailing fields such
    // as name and modeFlags must stay for the stride to be right.
    unsigned long id;
    unsigned width, height;
    unsigned long dotClock;
    unsigned hSyncStart, hSyncEnd, hTotal, hSkew;
    unsigned vSyncStart, vSyncEnd, vTotal;
    char *name;
    unsigned nameLength;
    unsigned long modeFlags;
};
struct RandrResources {
    unsigned long timestamp, configTimestamp;
    int crtcCount;
    unsigned long *crtcs;
    int outputCount;
    unsigned long *outputs;
    int modeCount;
    RandrModeInfo *modes;
};
struct RandrOutputStart {
    // Only a prefix of the library's record: use it through the pointer the library returns, never
    // by value or as an array element.
    unsigned long timestamp, crtc;
};
struct RandrCrtcStart {
    unsigned long timestamp;
    int x, y;
    unsigned width, height;
    // 0 while the CRTC is switched off; otherwise the id of an entry in the resources' modes.
    unsigned long mode;
};
typedef RandrResources *(*GetResourcesCall)(Display *, Window);
typedef unsigned long (*GetPrimaryCall)(Display *, Window);
typedef RandrOutputStart *(*GetOutputCall)(Display *, RandrResources *, unsigned long);
typedef RandrCrtcStart *(*GetCrtcCall)(Display *, RandrResources *, unsigned long);
typedef void (*FreeRandrCall)(void *);
const unsigned long RANDR_INTERLACE = 0x10, RANDR_DOUBLE_SCAN = 0x20;
static GetResourcesCall g_getResources;
static GetPrimaryCall g_getPrimary;
static GetOutputCall g_getOutput;
static GetCrtcCall g_getCrtc;
static FreeRandrCall g_freeResources, g_freeOutput, g_freeCrtc;

// Looks up one call; false when the library lacks it.
template <typename Call> static bool Find(void *library, const char *name, Call *call)
{
    *call = (Call)dlsym(library, name);
    // A failed lookup has already stored NULL, so the pointer never keeps an older value.
    return *call != NULL;
}

bool LoadXlib(void)
{
    // libXrandr stays loaded: it keeps hooks on each display it is used on.
    void *randr = dlopen("libXrandr.so.2", RTLD_LAZY | RTLD_LOCAL);
    // The getter is dropped even when only the free call is missing, since its result could not be
    // released then.
    if (!randr || !Find(randr, "XRRGetMonitors", &g_getMonitors) ||
        !Find(randr, "XRRFreeMonitors", &g_freeMonitors))
        g_getMonitors = NULL;
    // Tested apart from the monitor calls, so a libXrandr without RandR 1.5's monitors can still
    // give the refresh rate. g_getResources stands for all seven calls.
    if (!randr || !Find(randr, "XRRGetScreenResourcesCurrent", &g_getResources) ||
        !Find(randr, "XRRFreeScreenResources", &g_freeResources) ||
        !Find(randr, "XRRGetOutputPrimary", &g_getPrimary) ||
        !Find(randr, "XRRGetOutputInfo", &g_getOutput) ||
        !Find(randr, "XRRFreeOutputInfo", &g_freeOutput) ||
        !Find(randr, "XRRGetCrtcInfo", &g_getCrtc) || !Find(randr, "XRRFreeCrtcInfo", &g_freeCrtc))
        g_getResources = NULL;
    void *x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    // The chain stops at the first missing call and leaves the later pointers unset, so after
    // false none of the Xlib pointers may be relied on.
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
    // True asks for active monitors only.
    RandrMonitor *monitors = g_getMonitors ? g_getMonitors(display, root, True, &count) : NULL;
    for (int i = 0; monitors && i < count; i++) {
        const RandrMonitor &m = monitors[i];
        if (m.width > 0 && m.height > 0)
            areas.push_back({m.x, m.y, m.width, m.height, m.primary != 0});
    }
    // One call frees the whole array; the areas were copied out by value and outlive it.
    if (monitors)
        g_freeMonitors(monitors);
    return areas;
}

// The rate of a mode, in millihertz; 0 when its timings are not told.
static int ModeMillihertz(const RandrModeInfo &mode)
{
    // The totals include blanking, so this is the dots in one whole frame. A 148500000 Hz clock
    // over 2200 x 1125 dots gives 60000 millihertz. The product is taken in double so that it
    // cannot wrap.
    double dots = (double)mode.hTotal * mode.vTotal;
    // Each line is sent twice, so a frame takes twice as long.
    if (mode.modeFlags & RANDR_DOUBLE_SCAN)
        dots *= 2;
    // A field carries half the lines, and the rate counts fields: 74250000 Hz over 2200 x 1125 / 2
    // dots gives 60000.
    if (mode.modeFlags & RANDR_INTERLACE)
        dots /= 2;
    // Zero totals would divide by zero, so they yield 0, which callers take as unknown.
    return dots > 0 ? (int)std::lround((double)mode.dotClock * 1000.0 / dots) : 0;
}

// The rate of crtc's mode among resources, or 0.
static int CrtcMillihertz(Display *display, RandrResources *resources, unsigned long crtc)
{
    // An output that drives nothing has crtc 0, which is not asked about.
    RandrCrtcStart *info = crtc ? g_getCrtc(display, resources, crtc) : NULL;
    int rate = 0;
    for (int i = 0; info && info->mode && i < resources->modeCount && !rate; i++) {
        if (resources->modes[i].id == info->mode)
            rate = ModeMillihertz(resources->modes[i]);
    }
    if (info)
        g_freeCrtc(info);
    return rate;
}

int ReadRefreshMillihertz(Display *display, Window root)
{
    if (!g_getResources)
        return 0;
    // The "Current" call returns the configuration the server already holds, without making it
    // probe the outputs again.
    RandrResources *resources = g_getResources(display, root);
    if (!resources)
        return 0;
    int rate = 0;
    // 0 when no output is marked primary; the search below then does the work.
    unsigned long primary = g_getPrimary(display, root);
    if (RandrOutputStart *output = primary ? g_getOutput(display, resources, primary) : NULL) {
        rate = CrtcMillihertz(display, resources, output->crtc);
        g_freeOutput(output);
    }
    // Reached with rate 0 when there is no primary output, or it is dark or its mode has no
    // timings. The first CRTC with a known rate wins, so with several monitors the answer follows
    // the order of the list.
    for (int i = 0; !rate && i < resources->crtcCount; i++)
        rate = CrtcMillihertz(display, resources, resources->crtcs[i]);
    // Freed last, because the output and CRTC lookups above all take the resources.
    g_freeResources(resources);
    return rate;
}
