/* What the two SDL test doubles agree on: the library preloaded in front of
   the real SDL on Linux (sdlhook.cpp) and the stand-in SDL.dll put beside
   the Windows program under Wine (tests/windows/sdl_standin.c). Both take
   the same settings and write the same call log, so that one list of the
   calls expected in each case (tests/sdlcalls.txt) holds for both. C and
   C++ alike.

   Settings, each an environment variable QEV_HOOK_ and its name:
     LOG=path           append one line per call, as below
     FAIL=init          the SDL_Init call that asks for video fails
     FAIL=subsystem     SDL_InitSubSystem fails
     FAIL=videomode     SDL_SetVideoMode fails
     FAIL=headless      SDL_VideoDriverName names "offscreen", a driver
                        that shows nothing
     LOCK_FAIL=K|all    SDL_LockSurface fails for frame K, or always
     QUIT_AFTER=K       a quit event is queued once frame K is presented
                        (0: once the video mode is set); none when unset
   The stand-in alone takes FAIL=crash: the program ends at that SDL_Init
   with the status a crash leaves (an access violation's).
   The preload library alone takes FAIL=alloc and the settings that look
   into frames (KEYS, SENTINEL, FOREIGN, SAVE_FRAME, HOLD_*, CLOCK; see
   sdlhook.cpp): the Windows tests watch dialogs, not pictures.

   The log, one line a call, each line appended whole:
     SDL_Init FLAGS, SDL_InitSubSystem FLAGS     flags in hex, as 0x20
     SDL_SetVideoMode W H BPP FLAGS
     SDL_UpdateRect X Y W H
     SDL_LockSurface, or SDL_LockSurface failed when it was made to fail
     quit-pushed                                 where the quit is queued
     SDL_PollEvent quit|event|none               what the poll returned
     any other call: its name alone */
#ifndef QEV_SDLDOUBLE_H
#define QEV_SDLDOUBLE_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static inline const char *DoubleSetting(const char *name)
{
    char key[64];
    snprintf(key, sizeof key, "QEV_HOOK_%s", name);
    return getenv(key);
}

static inline int DoubleSettingIs(const char *name, const char *value)
{
    const char *s = DoubleSetting(name);
    return s && strcmp(s, value) == 0;
}

static inline int DoubleSettingNumber(const char *name, int fallback)
{
    const char *s = DoubleSetting(name);
    return s ? atoi(s) : fallback;
}

/* Whether FAIL names this step. */
static inline int DoubleFails(const char *step)
{
    return DoubleSettingIs("FAIL", step);
}

/* Whether SDL_LockSurface fails for frame (counting from 1). */
static inline int DoubleLockFails(int frame)
{
    const char *fail = DoubleSetting("LOCK_FAIL");
    return fail && (strcmp(fail, "all") == 0 || atoi(fail) == frame);
}

/* The frame after which a quit is queued; -1 for none. */
static inline int DoubleQuitAfter(void)
{
    return DoubleSettingNumber("QUIT_AFTER", -1);
}

/* The driver name FAIL=headless reports. */
#define DOUBLE_HEADLESS_DRIVER "offscreen"

/* Opened, written and closed each time, in binary (plain \n endings on
   Windows too), so that no line is lost however the process ends. */
static inline void LogCall(const char *line)
{
    const char *path = DoubleSetting("LOG");
    FILE *f = path ? fopen(path, "ab") : NULL;
    if (!f)
        return;
    fprintf(f, "%s\n", line);
    fclose(f);
}

static inline void LogCallWithFlags(const char *call, unsigned flags)
{
    char line[96];
    snprintf(line, sizeof line, "%s 0x%x", call, flags);
    LogCall(line);
}

static inline void LogVideoMode(int width, int height, int bpp, unsigned flags)
{
    char line[96];
    snprintf(line, sizeof line, "SDL_SetVideoMode %d %d %d 0x%x", width, height, bpp, flags);
    LogCall(line);
}

static inline void LogUpdateRect(int x, int y, unsigned width, unsigned height)
{
    char line[96];
    snprintf(line, sizeof line, "SDL_UpdateRect %d %d %u %u", x, y, width, height);
    LogCall(line);
}

/* got: what SDL_PollEvent returned; quit: whether that event is a quit. */
static inline void LogPollEvent(int got, int quit)
{
    LogCall(!got ? "SDL_PollEvent none" : quit ? "SDL_PollEvent quit" : "SDL_PollEvent event");
}

#endif
