// The screensaver's show, which qev-demo.exe --fullscreen runs too: the
// demo drawn with GDI in a window of its own, full screen on every monitor
// at the largest whole scale, centred on black, until the user stirs; or
// inside a host's window until it goes.
#ifndef QEV_SAVERSHOW_H
#define QEV_SAVERSHOW_H

#include <windows.h>

#include <cstdint>
#include <string>

// Shows picture (a PCX the demo shows as it is; empty: the screensaver's
// chosen one) full screen when host is 0, in a window titled caption;
// else inside the window host. Returns 0 once it ends, 1 when no window
// could be made.
int RunSaver(uintptr_t host, const std::string &picture, const wchar_t *caption);

// Registers a window class, once.
bool RegisterClassOnce(const wchar_t *name, WNDPROC proc, HBRUSH background);

#endif
