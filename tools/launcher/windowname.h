// The launcher's names on an X window: its title (WM_NAME, _NET_WM_NAME)
// and the project's icon (_NET_WM_ICON); and the demo's own window, found
// by its process and named from outside, since the demo names nothing.
#ifndef QEV_WINDOWNAME_H
#define QEV_WINDOWNAME_H

#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>

// The windows' title: "qev-demo – NAME", the name of the picture at picture
// (each byte of it that starts no UTF-8 character as U+FFFD), or qev-demo
// alone for the demo's own picture (NULL).
std::string WindowTitle(const char *picture);

// Sets the window's title and icon (after LoadXlib).
void NameWindow(Display *display, Window window, const std::string &title);

// In a child of the launcher's: waits for the window that process demo
// makes (_NET_WM_PID) and names it, again whenever the demo's SDL names it
// otherwise or makes its window again, until it is ended. Never returns.
void NameDemoWindow(pid_t demo, const std::string &title);

#endif
