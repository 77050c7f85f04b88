// qev-demo's display on Linux (with launcher.h's CheckDisplay,
// ReadScreenFacts and SetWindowScale): whether the demo's window can open,
// the screen's size read from the X display in a child, whether the SDL 1.2
// library the demo loads can scale its window, the scale handed to it, and
// the way it presents (presentation.h) from what the child read.
#ifndef QEV_DISPLAYSCALE_H
#define QEV_DISPLAYSCALE_H

#include <string>

// The demo's status when SDL or its video cannot start.
const int STATUS_NO_WINDOW = 255;

// Whether the demo's window would open on the X display the launcher has:
// the only one whose screen it reads and whose windows it makes.
bool OnX11(void);

// What the demo's status STATUS_NO_WINDOW most likely means, from the
// settings it ran with.
std::string WhyNoWindow(void);

// Whether the SDL 1.2 library that a program linked against it loads is the
// compatibility layer that reads SDL12COMPAT_WINDOW_SCALING.
bool LibraryScalesWindows(void);

// The demo's way of presenting, from how the probe found OpenGL done and
// the screen's refresh rate (presentation.h's ChoosePresentation), with the
// pacer found from own, the launcher's folder. Nothing where the screen was
// not read.
void PresentAtLeastCost(const std::string &own);

// For a window the demo is handed (SDL_WINDOWID): the compatibility layer
// fits the frame to it once, at start, pixel for pixel.
void ScaleToHandedWindow(void);

#endif
