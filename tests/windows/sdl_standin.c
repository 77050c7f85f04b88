/* A stand-in SDL.dll, put beside the Windows program in place of the real one
   to see and steer what it does: the few SDL 1.2 calls the program makes,
   and what SDL's start-up module uses. It takes the settings and writes the
   log of the Linux tests' preload library (sdldouble.h). The video driver
   is "windib" and the video mode an 800 x 600 x 32 memory surface. */
#include <SDL.h>
#include <windows.h>

#include "sdldouble.h"

/* What a crash leaves as the program's exit status. */
#define STATUS_OF_A_CRASH 0xC0000005u

static SDL_PixelFormat g_format;
static SDL_Surface g_screen;
static int g_presented = 0;
static int g_quitQueued = 0;

static void QueueQuit(void)
{
    LogCall("quit-pushed");
    g_quitQueued = 1;
}

DECLSPEC void SDLCALL SDL_SetModuleHandle(void *hInst)
{
    (void)hInst;
    LogCall("SDL_SetModuleHandle");
}

/* SDL's start-up module calls SDL_Init too, with no subsystem, before main:
   only the program's own call, for video, fails. */
DECLSPEC int SDLCALL SDL_Init(Uint32 flags)
{
    LogCallWithFlags("SDL_Init", flags);
    if (DoubleFails("crash") && (flags & SDL_INIT_VIDEO))
        TerminateProcess(GetCurrentProcess(), STATUS_OF_A_CRASH);
    return DoubleFails("init") && (flags & SDL_INIT_VIDEO) ? -1 : 0;
}

DECLSPEC int SDLCALL SDL_InitSubSystem(Uint32 flags)
{
    LogCallWithFlags("SDL_InitSubSystem", flags);
    return DoubleFails("subsystem") ? -1 : 0;
}

static void SetColourWordFormat(SDL_PixelFormat *f)
{
    memset(f, 0, sizeof *f);
    f->BitsPerPixel = 32;
    f->BytesPerPixel = 4;
    f->Rmask = 0x00FF0000;
    f->Gmask = 0x0000FF00;
    f->Bmask = 0x000000FF;
    f->Rshift = 16;
    f->Gshift = 8;
}

static SDL_Surface *NewSurface(int width, int height)
{
    SDL_Surface *s = (SDL_Surface *)calloc(1, sizeof(SDL_Surface));
    SDL_PixelFormat *f = (SDL_PixelFormat *)calloc(1, sizeof(SDL_PixelFormat));
    void *pixels = calloc((size_t)width * height, 4);
    if (!s || !f || !pixels) {
        free(s);
        free(f);
        free(pixels);
        return NULL;
    }
    SetColourWordFormat(f);
    s->format = f;
    s->w = width;
    s->h = height;
    s->pitch = (Uint16)(width * 4);
    s->pixels = pixels;
    return s;
}

DECLSPEC SDL_Surface *SDLCALL SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    LogVideoMode(width, height, bpp, (unsigned)flags);
    if (DoubleFails("videomode"))
        return NULL;
    SetColourWordFormat(&g_format);
    g_screen.format = &g_format;
    g_screen.w = width;
    g_screen.h = height;
    g_screen.pitch = (Uint16)(width * 4);
    g_screen.pixels = calloc((size_t)width * height, 4);
    if (!g_screen.pixels)
        return NULL;
    if (DoubleQuitAfter() == 0)
        QueueQuit();
    return &g_screen;
}

DECLSPEC char *SDLCALL SDL_VideoDriverName(char *namebuf, int maxlen)
{
    LogCall("SDL_VideoDriverName");
    if (!namebuf || maxlen <= 0)
        return NULL;
    snprintf(namebuf, (size_t)maxlen, "%s",
             DoubleFails("headless") ? DOUBLE_HEADLESS_DRIVER : "windib");
    return namebuf;
}

DECLSPEC SDL_Surface *SDLCALL SDL_CreateRGBSurface(Uint32 flags, int width, int height, int depth,
                                                   Uint32 r, Uint32 g, Uint32 b, Uint32 a)
{
    (void)flags, (void)depth, (void)r, (void)g, (void)b, (void)a;
    LogCall("SDL_CreateRGBSurface");
    return NewSurface(width, height);
}

DECLSPEC void SDLCALL SDL_FreeSurface(SDL_Surface *s)
{
    LogCall("SDL_FreeSurface");
    if (!s || s == &g_screen)
        return;
    free(s->pixels);
    free(s->format);
    free(s);
}

DECLSPEC int SDLCALL SDL_UpperBlit(SDL_Surface *src, SDL_Rect *srcrect, SDL_Surface *dst,
                                   SDL_Rect *dstrect)
{
    (void)srcrect, (void)dstrect;
    LogCall("SDL_UpperBlit");
    memcpy(dst->pixels, src->pixels, (size_t)src->pitch * src->h);
    return 0;
}

DECLSPEC int SDLCALL SDL_LockSurface(SDL_Surface *s)
{
    (void)s;
    if (DoubleLockFails(g_presented + 1)) {
        LogCall("SDL_LockSurface failed");
        return -1;
    }
    LogCall("SDL_LockSurface");
    return 0;
}

DECLSPEC void SDLCALL SDL_UnlockSurface(SDL_Surface *s)
{
    (void)s;
    LogCall("SDL_UnlockSurface");
}

DECLSPEC void SDLCALL SDL_UpdateRect(SDL_Surface *s, Sint32 x, Sint32 y, Uint32 w, Uint32 h)
{
    (void)s;
    LogUpdateRect((int)x, (int)y, (unsigned)w, (unsigned)h);
    g_presented++;
    if (g_presented == DoubleQuitAfter())
        QueueQuit();
}

/* The one event there can be is the queued quit. */
DECLSPEC int SDLCALL SDL_PollEvent(SDL_Event *event)
{
    int quit = g_quitQueued;
    g_quitQueued = 0;
    if (quit && event) {
        memset(event, 0, sizeof *event);
        event->type = SDL_QUIT;
    }
    LogPollEvent(quit, quit);
    return quit;
}

DECLSPEC void SDLCALL SDL_Quit(void)
{
    LogCall("SDL_Quit");
}

/* What SDL's start-up module uses besides, unlogged. */
DECLSPEC char *SDLCALL SDL_GetError(void)
{
    return (char *)"stand-in SDL";
}

DECLSPEC char *SDLCALL SDL_getenv(const char *name)
{
    return getenv(name);
}

DECLSPEC size_t SDLCALL SDL_strlcpy(char *dst, const char *src, size_t maxlen)
{
    size_t n = strlen(src);
    if (maxlen > 0) {
        size_t k = n < maxlen - 1 ? n : maxlen - 1;
        memcpy(dst, src, k);
        dst[k] = '\0';
    }
    return n;
}

DECLSPEC size_t SDLCALL SDL_strlcat(char *dst, const char *src, size_t maxlen)
{
    size_t used = strnlen(dst, maxlen);
    return used + SDL_strlcpy(dst + used, src, maxlen - used);
}
