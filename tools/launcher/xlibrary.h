// libX11 and libXrandr for the launcher, opened at run time so that it runs
// where they are not installed: the Xlib calls it makes, and the monitors
// and the refresh rate RandR tells of. The screen's size, the way of
// presenting and the show's windows all take them.
#ifndef QEV_XLIBRARY_H
#define QEV_XLIBRARY_H

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

// Xlib's calls, looked up by LoadXlib.
extern decltype(&XOpenDisplay) g_openDisplay;
extern decltype(&XCloseDisplay) g_closeDisplay;
extern decltype(&XInternAtom) g_internAtom;
extern decltype(&XCreateSimpleWindow) g_createWindow;
extern decltype(&XStoreName) g_storeName;
extern decltype(&XSetClassHint) g_setClassHint;
extern decltype(&XSetWMProtocols) g_setProtocols;
extern decltype(&XSetWMNormalHints) g_setNormalHints;
extern decltype(&XChangeProperty) g_changeProperty;
extern decltype(&XSelectInput) g_selectInput;
extern decltype(&XMapWindow) g_mapWindow;
extern decltype(&XMoveWindow) g_moveWindow;
extern decltype(&XMoveResizeWindow) g_moveResizeWindow;
extern decltype(&XGetInputFocus) g_getInputFocus;
extern decltype(&XSetInputFocus) g_setInputFocus;
extern decltype(&XGetWindowAttributes) g_getAttributes;
extern decltype(&XQueryPointer) g_queryPointer;
extern decltype(&XPending) g_pending;
extern decltype(&XNextEvent) g_nextEvent;
extern decltype(&XLookupKeysym) g_lookupKeysym;
extern decltype(&XSync) g_sync;
extern decltype(&XConnectionNumber) g_connection;
extern decltype(&XSetErrorHandler) g_setErrorHandler;
extern decltype(&XSetIOErrorHandler) g_setIOErrorHandler;
extern decltype(&XCreatePixmap) g_createPixmap;
extern decltype(&XCreatePixmapCursor) g_createPixmapCursor;
extern decltype(&XDefineCursor) g_defineCursor;
extern decltype(&XCreateBitmapFromData) g_createBitmap;
extern decltype(&XGetWindowProperty) g_getWindowProperty;
extern decltype(&XQueryTree) g_queryTree;
extern decltype(&XFree) g_free;
extern decltype(&XGetImage) g_getImage;

// Opens libX11 and looks up its calls, and libXrandr where it is installed;
// both stay loaded. False when libX11, or one of its calls, is missing.
bool LoadXlib(void);

// A monitor's place and size on its screen.
struct MonitorArea {
    int x, y, width, height;
    bool primary;
};

// The monitors of the screen whose root window is root, on an open display,
// through RandR 1.5 (after LoadXlib); none when RandR cannot tell. Those of
// no size are left out.
std::vector<MonitorArea> ReadMonitors(Display *display, Window root);

// The refresh rate of the screen's primary output (else its first lit
// one), in millihertz, from its RandR mode (after LoadXlib); 0 when RandR
// cannot tell.
int ReadRefreshMillihertz(Display *display, Window root);

#endif
