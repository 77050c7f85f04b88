// Whether SDL chose a video driver that shows nothing: SDL 2 under the
// compatibility layer falls back silently to one when no display answers.
#ifndef QEV_UNSEENDRIVER_H
#define QEV_UNSEENDRIVER_H

// driver: the name SDL reports for the driver it chose. requested: the
// SDL_VIDEODRIVER setting (a name or a comma-separated list), or NULL. True
// when the driver draws nowhere and the user did not ask for it by name: a
// window nobody can see or close, which counts as a video mode that could
// not be set up.
bool IsUnseenFallback(const char *driver, const char *requested);

#endif
