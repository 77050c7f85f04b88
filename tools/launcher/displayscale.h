// How large the demo's window is shown: the screen's size, read from the X
// display the launcher was given, whether the SDL 1.2 library the demo loads
// can scale its window, and the largest whole scale that fits.
#ifndef QEV_WINDOWSCALE_H
#define QEV_WINDOWSCALE_H

// The most --scale takes, and what a window leaves of the screen for its
// frame and the desktop's panels.
const int MAX_WINDOW_SCALE = 8;
const int WINDOW_ROOM_X = 64;
const int WINDOW_ROOM_Y = 128;

// What ReadScreenSize found.
enum { SCREEN_NOT_OPENED = -1, SCREEN_UNKNOWN = 0, SCREEN_READ = 1 };

// The size of the screen a window would open on: the primary monitor of the
// X display named by DISPLAY, else its smallest, else the whole screen.
// Returns SCREEN_READ; SCREEN_UNKNOWN when it cannot be read (no libX11);
// SCREEN_NOT_OPENED when the display refuses a connection or is not there.
// It waits for as long as the display takes to answer.
int ReadScreenSize(int *width, int *height);

// The monitor that holds the point x, y of the screen whose root window is
// root, on display (an open Xlib display), through RandR: its place and
// size. False when RandR cannot tell, or no monitor holds the point.
bool ReadMonitorAt(void *display, unsigned long root, int x, int y, int *left, int *top, int *width,
                   int *height);

// Whether the SDL 1.2 library that a program linked against it loads is the
// compatibility layer that reads SDL12COMPAT_WINDOW_SCALING.
bool LibraryScalesWindows(void);

// The largest whole scale, 1 to MAX_WINDOW_SCALE, at which a frame of
// frameWidth x frameHeight fits the screen with room for its frame.
int LargestFittingScale(int screenWidth, int screenHeight, int frameWidth, int frameHeight);

#endif
