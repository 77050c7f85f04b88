// The windows a full-screen or hosted show draws in, made through libX11
// opened at run time: a black full-screen window of the launcher's own, or
// the host's window, with a child centred in it that the demo draws into
// (SDL_WINDOWID), and the events that end the show.
#ifndef QEV_SHOWWINDOW_H
#define QEV_SHOWWINDOW_H

#include <string>

struct ShowRequest {
    bool fullscreen;     // a window of the launcher's own; else the host's
    unsigned long host;  // the host's window; 0: the screen's root window
    bool scaling;        // whether the demo's SDL fits its frame to the child
    const char *title;   // the full-screen window's
};

// How a show ended, or changed.
enum {
    SHOW_ENDED = 0,     // a key, the window manager's close, or the host's window gone
    SHOW_LOST = 1,      // the display went away or refused a window
    SHOW_REFITTED = 2,  // the child has a new size: its SDL, which reads a size it is
                        // handed once, must start again to fit the frame to it
};

// Opens the display and makes the windows; the child's size is fixed before
// this returns. Returns the child's id, or 0 with *problem saying why.
unsigned long OpenShowWindows(const ShowRequest &request, std::string *problem);

// Waits for what ends the show, keeping the child centred, and fitted to
// the area once its new size stays put. Returns SHOW_....
int WatchShowWindows(void);

#endif
