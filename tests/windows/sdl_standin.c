/* A stand-in SDL.dll, put beside the Windows program in place of the real one
   to see and steer what it does: the few SDL 1.2 calls the program makes,
   each logged (standinlog.h), and what SDL's start-up module uses.
   QEV_STANDIN_FAIL=init|subsystem|videomode makes that step fail, and
   QEV_STANDIN_FAIL=headless names the video driver "offscreen", one that
   shows nothing; otherwise the driver is "windib", the video mode an
   800 x 600 x 32 memory surface, and a quit event is
   delivered once QEV_STANDIN_FRAMES frames (default 3) are presented. */
#include <SDL.h>

#include <string.h>

#include "standinlog.h"

static SDL_PixelFormat g_format;
static SDL_Surface g_screen;
static int g_presented = 0;
static int g_quitSent = 0;

static int Failing(const char *step)
{
    const char *fail = getenv("QEV_STANDIN_FAIL");
    return fail && strcmp(fail, step) == 0;
}

static void Logf(const char *format, int value)
{
    char line[96];
    snprintf(line, sizeof line, format, value);
    StandinLog(line);
}

DECLSPEC void SDLCALL SDL_SetModuleHandle(void *module)
{
    (void)module;
    StandinLog("SDL_SetModuleHandle");
}

/* SDL's start-up module calls SDL_Init too, with no subsystem, before main:
   only the program's own call, for video, fails. */
DECLSPEC int SDLCALL SDL_Init(Uint32 flags)
{
    Logf("SDL_Init 0x%x", (int)flags);
    return Failing("init") && (flags & SDL_INIT_VIDEO) ? -1 : 0;
}

DECLSPEC int SDLCALL SDL_InitSubSystem(Uint32 flags)
{
    Logf("SDL_InitSubSystem 0x%x", (int)flags);
    return Failing("subsystem") ? -1 : 0;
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
    char line[96];
    snprintf(line, sizeof line, "SDL_SetVideoMode %d %d %d 0x%x", width, height, bpp,
             (unsigned)flags);
    StandinLog(line);
    if (Failing("videomode"))
        return NULL;
    SetColourWordFormat(&g_format);
    g_screen.format = &g_format;
    g_screen.w = width;
    g_screen.h = height;
    g_screen.pitch = (Uint16)(width * 4);
    g_screen.pixels = calloc((size_t)width * height, 4);
    return g_screen.pixels ? &g_screen : NULL;
}

DECLSPEC char *SDLCALL SDL_VideoDriverName(char *name, int length)
{
    StandinLog("SDL_VideoDriverName");
    if (!name || length <= 0)
        return NULL;
    snprintf(name, (size_t)length, "%s", Failing("headless") ? "offscreen" : "windib");
    return name;
}

DECLSPEC SDL_Surface *SDLCALL SDL_CreateRGBSurface(Uint32 flags, int width, int height, int depth,
                                                   Uint32 r, Uint32 g, Uint32 b, Uint32 a)
{
    (void)flags, (void)depth, (void)r, (void)g, (void)b, (void)a;
    StandinLog("SDL_CreateRGBSurface");
    return NewSurface(width, height);
}

DECLSPEC void SDLCALL SDL_FreeSurface(SDL_Surface *s)
{
    StandinLog("SDL_FreeSurface");
    if (!s || s == &g_screen)
        return;
    free(s->pixels);
    free(s->format);
    free(s);
}

DECLSPEC int SDLCALL SDL_UpperBlit(SDL_Surface *from, SDL_Rect *fromRect, SDL_Surface *to,
                                   SDL_Rect *toRect)
{
    (void)fromRect, (void)toRect;
    StandinLog("SDL_UpperBlit");
    memcpy(to->pixels, from->pixels, (size_t)from->pitch * from->h);
    return 0;
}

DECLSPEC int SDLCALL SDL_LockSurface(SDL_Surface *s)
{
    (void)s;
    StandinLog("SDL_LockSurface");
    return 0;
}

DECLSPEC void SDLCALL SDL_UnlockSurface(SDL_Surface *s)
{
    (void)s;
    StandinLog("SDL_UnlockSurface");
}

DECLSPEC void SDLCALL SDL_UpdateRect(SDL_Surface *s, Sint32 x, Sint32 y, Uint32 w, Uint32 h)
{
    char line[96];
    (void)s;
    snprintf(line, sizeof line, "SDL_UpdateRect %d %d %u %u", (int)x, (int)y, (unsigned)w,
             (unsigned)h);
    StandinLog(line);
    g_presented++;
}

DECLSPEC int SDLCALL SDL_PollEvent(SDL_Event *event)
{
    const char *frames = getenv("QEV_STANDIN_FRAMES");
    int quitAfter = frames ? atoi(frames) : 3;
    if (!g_quitSent && g_presented >= quitAfter) {
        g_quitSent = 1;
        StandinLog("SDL_PollEvent quit");
        if (event) {
            memset(event, 0, sizeof *event);
            event->type = SDL_QUIT;
        }
        return 1;
    }
    StandinLog("SDL_PollEvent none");
    return 0;
}

DECLSPEC void SDLCALL SDL_Quit(void)
{
    StandinLog("SDL_Quit");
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

DECLSPEC size_t SDLCALL SDL_strlcpy(char *dst, const char *src, size_t size)
{
    size_t n = strlen(src);
    if (size > 0) {
        size_t k = n < size - 1 ? n : size - 1;
        memcpy(dst, src, k);
        dst[k] = '\0';
    }
    return n;
}

DECLSPEC size_t SDLCALL SDL_strlcat(char *dst, const char *src, size_t size)
{
    size_t used = strnlen(dst, size);
    return used + SDL_strlcpy(dst + used, src, size - used);
}
