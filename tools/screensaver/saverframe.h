// What the screensaver decides before it touches the system: the mode
// Windows starts it in, from its arguments, and where on an area the frame
// goes.
#ifndef QEV_SAVERFRAME_H
#define QEV_SAVERFRAME_H

#include <cstdint>

enum SaverMode {
    SAVER_CONFIGURE,  // /c, and no arguments: the settings window
    SAVER_SHOW,       // /s: full screen until the user stirs
    SAVER_PREVIEW,    // /p HWND: inside the settings dialog's little screen
    SAVER_BAD_USAGE
};

struct SaverStart {
    SaverMode mode;
    // The window Windows names with /p (the preview's parent) or /c (the
    // dialog to own the settings window); 0 when none is given.
    uintptr_t window;
};

// Windows writes "/s", "/p 1234", "/c:1234", in either case, with - for /
// at times; a mode letter it does not use is bad usage.
SaverStart ReadSaverArguments(int argc, char **argv);

struct FramePlace {
    int x, y, width, height;
};

// Where the frame goes on an area of width x height: at the largest whole
// scale that fits, centred; on an area smaller than the frame, scaled down
// to fit with its shape kept, centred.
FramePlace FitFrame(int width, int height);

// How far the pointer may wander before the screensaver takes it for the
// user: a desk's tremor, or a mouse settling, is not a return.
const int SAVER_MOVE_SLACK = 4;

#endif
