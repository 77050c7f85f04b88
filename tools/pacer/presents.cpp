// SDL_UpdateRect, SDL_UpdateRects and SDL_Flip wrapped (see presents.h):
// each passed on to the next library, then Presented once a present.
#include "presents.h"

#include <dlfcn.h>

// SDL 1.2's surface and rectangle, opaque here: they are only handed on.
struct SDL_Surface;
struct SDL_Rect;
typedef void (*UpdateRectCall)(SDL_Surface *, int, int, unsigned, unsigned);
typedef void (*UpdateRectsCall)(SDL_Surface *, int, SDL_Rect *);
typedef int (*FlipCall)(SDL_Surface *);

// The present being made: SDL's own calls of its other update calls are
// one present.
static int g_depth = 0;

static void *Real(const char *name)
{
    return dlsym(RTLD_NEXT, name);
}

static void AfterPresent(void)
{
    if (--g_depth == 0)
        Presented();
}

extern "C" __attribute__((visibility("default"))) void SDL_UpdateRect(SDL_Surface *screen, int x,
                                                                      int y, unsigned w, unsigned h)
{
    static UpdateRectCall real = (UpdateRectCall)Real("SDL_UpdateRect");
    g_depth++;
    if (real)
        real(screen, x, y, w, h);
    AfterPresent();
}

extern "C" __attribute__((visibility("default"))) void SDL_UpdateRects(SDL_Surface *screen,
                                                                       int count, SDL_Rect *rects)
{
    static UpdateRectsCall real = (UpdateRectsCall)Real("SDL_UpdateRects");
    g_depth++;
    if (real)
        real(screen, count, rects);
    AfterPresent();
}

extern "C" __attribute__((visibility("default"))) int SDL_Flip(SDL_Surface *screen)
{
    static FlipCall real = (FlipCall)Real("SDL_Flip");
    g_depth++;
    int status = real ? real(screen) : -1;
    AfterPresent();
    return status;
}
