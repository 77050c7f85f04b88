// How the demo's frames can reach the X screen at least cost: whether
// OpenGL is done by a GPU or in software, and the screen's refresh rate;
// and the settings that follow for SDL and the pacer.
#ifndef QEV_PRESENTATION_H
#define QEV_PRESENTATION_H

#include <X11/Xlib.h>

#include <string>

// What ReadGlKind found.
enum { GL_ABSENT = 0, GL_IN_SOFTWARE = 1, GL_ON_GPU = 2 };

// Whether an OpenGL renderer's name (GL_RENDERER) is one of Mesa's
// software rasterizers: llvmpipe, softpipe, swrast.
bool NamesSoftwareRenderer(const char *renderer);

// The X display's OpenGL, through GLX as SDL uses it (libGL opened at run
// time): GL_ABSENT when there is none that makes a context, else which
// kind its renderer is. display is an open Xlib display.
int ReadGlKind(Display *display, int screen);

// Both, on an open display (after LoadXlib). libGL stays loaded: it keeps
// hooks on the display.
void ReadPresentation(Display *display, int screen, int *gl, int *millihertz);

// The pacer beside the launcher (own is its folder), as installed or in the
// build folder; "" when there is none.
std::string FindPacer(const std::string &own);

// The refresh rate to pace at, in hertz, from what the probe read (0: not
// read).
double PaceRate(int millihertz);

// The demo's environment for its present, from the probe's findings: where
// OpenGL is done in software or is absent, SDL draws into the window's own
// framebuffer and scales there (settings the user made stay), and pacer (a
// path; empty when there is none) is preloaded to wait after each present,
// unless the user asked for no wait or chose a renderer; where a GPU does
// it, SDL's own renderer and vsync stay. Returns whether the pacer is
// preloaded.
bool ChoosePresentation(int gl, int millihertz, const std::string &pacer);

#endif
