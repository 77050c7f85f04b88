// A test library preloaded in front of SDL: logs the program's SDL calls,
// makes chosen ones fail, delivers events, saves a presented frame and can
// hold the program still after it. Driven by QEV_HOOK_* variables: LOG,
// FAIL, LOCK_FAIL and QUIT_AFTER as sdldouble.h has them for both SDL test
// doubles, and of its own:
//   FAIL=alloc        the height map's allocation fails
//   KEYS=1            push key presses and mouse clicks before every frame
//   SENTINEL=1        fill the display surface with SENTINEL_WORD once it is set up
//   FOREIGN=bgr|canvas|pitch   hand out a 32-bit surface of another layout:
//                     red and blue swapped (canvas: with an alpha byte), or
//                     rows padded
//   SAVE_FRAME=K, SAVE_PATH=path   save frame K as 800 x 600 words 0x00RRGGBB
//   SAVE_EVERY=1      with SAVE_FRAME=K, save frames 1..K, one after another
//   HOLD_READY=path, HOLD_RELEASE=path   after frame SAVE_FRAME, write the
//                     program's process id to the first and wait (up to a
//                     minute) for the second to exist
//   CLOCK=path        at exit, write "FRAMES SECONDS": the frames presented and
//                     the time from the first presented frame to the last
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "sdldouble.h"
#include "sdlhook.h"

static int g_frames = 0;
static int g_insideInit = 0;
static int g_sdlTouched = 0;
static SDL_Surface *g_foreign = NULL;
static uint8_t *g_foreignPixels = NULL;
static double g_firstFrameTime = 0;
static double g_lastFrameTime = 0;

template <typename F> static F Real(const char *name)
{
    return (F)dlsym(RTLD_NEXT, name);
}

// The next malloc in line: the C library's, or a sanitizer's or valgrind's
// when one is in front of it. dlsym may allocate while it is being looked up;
// those few early blocks come from a static pool and are never freed.
static void *NextMalloc(size_t size)
{
    typedef void *(*MallocFn)(size_t);
    static MallocFn next = NULL;
    static int resolving = 0;
    static unsigned char pool[4096] __attribute__((aligned(16)));
    static size_t used = 0;
    if (!next && !resolving) {
        resolving = 1;
        next = Real<MallocFn>("malloc");
        resolving = 0;
    }
    if (next)
        return next(size);
    size = (size + 15) & ~(size_t)15;
    if (used + size > sizeof pool)
        return NULL;
    used += size;
    return pool + used - size;
}

// The height map is the program's one allocation of this size, made before
// SDL is touched.
extern "C" void *malloc(size_t size)
{
    if (size == HOOK_HEIGHT_MAP_BYTES && !g_sdlTouched && DoubleFails("alloc")) {
        LogCall("malloc-failed");
        return NULL;
    }
    return NextMalloc(size);
}

extern "C" int SDL_Init(Uint32 flags)
{
    g_sdlTouched = 1;
    LogCallWithFlags("SDL_Init", flags);
    if ((flags & SDL_INIT_VIDEO) && DoubleFails("init"))
        return -1;
    g_insideInit++;
    int r = Real<int (*)(Uint32)>("SDL_Init")(flags);
    g_insideInit--;
    return r;
}

// SDL_Init may route through SDL_InitSubSystem itself; only the program's own
// call is logged and can be made to fail.
extern "C" int SDL_InitSubSystem(Uint32 flags)
{
    if (g_insideInit)
        return Real<int (*)(Uint32)>("SDL_InitSubSystem")(flags);
    LogCallWithFlags("SDL_InitSubSystem", flags);
    if (DoubleFails("subsystem"))
        return -1;
    return Real<int (*)(Uint32)>("SDL_InitSubSystem")(flags);
}

static void PushEvent(Uint8 type)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    if (type == SDL_KEYDOWN || type == SDL_KEYUP)
        e.key.keysym.sym = SDLK_ESCAPE;
    if (type == SDL_MOUSEBUTTONDOWN)
        e.button.button = SDL_BUTTON_LEFT;
    SDL_PushEvent(&e);
}

static void PushKeys(void)
{
    static const SDLKey keys[] = {SDLK_ESCAPE, SDLK_q, SDLK_SPACE, SDLK_RETURN};
    for (SDLKey k : keys) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = k;
        SDL_PushEvent(&e);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        SDL_PushEvent(&e);
    }
    PushEvent(SDL_MOUSEBUTTONDOWN);
}

static void PushQuit(void)
{
    LogCall("quit-pushed");
    PushEvent(SDL_QUIT);
}

// bgr: blue in the high byte, packed rows; canvas: the same with the top
// byte named alpha, as a web page's canvas has it; pitch: the right masks on
// rows padded to HOOK_FOREIGN_PITCH bytes.
static SDL_Surface *MakeForeignSurface(const char *kind)
{
    int canvas = std::strcmp(kind, "canvas") == 0;
    int bgr = canvas || std::strcmp(kind, "bgr") == 0;
    int pitch = bgr ? FRAME_WIDTH * 4 : HOOK_FOREIGN_PITCH;
    g_foreignPixels = (uint8_t *)std::calloc((size_t)pitch, FRAME_HEIGHT);
    Uint32 r = bgr ? 0x000000FFu : 0x00FF0000u;
    Uint32 b = bgr ? 0x00FF0000u : 0x000000FFu;
    return SDL_CreateRGBSurfaceFrom(g_foreignPixels, FRAME_WIDTH, FRAME_HEIGHT, 32, pitch, r,
                                    0x0000FF00u, b, canvas ? 0xFF000000u : 0);
}

static void FillSurface(SDL_Surface *s, Uint32 colourWord)
{
    Uint32 mapped = SDL_MapRGB(s->format, (colourWord >> 16) & 0xFF, (colourWord >> 8) & 0xFF,
                               colourWord & 0xFF);
    for (int y = 0; y < s->h; y++) {
        Uint32 *row = (Uint32 *)((uint8_t *)s->pixels + y * s->pitch);
        for (int x = 0; x < s->w; x++)
            row[x] = mapped;
    }
}

extern "C" SDL_Surface *SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    LogVideoMode(width, height, bpp, (unsigned)flags);
    if (DoubleFails("videomode"))
        return NULL;
    SDL_Surface *s = Real<SDL_Surface *(*)(int, int, int, Uint32)>("SDL_SetVideoMode")(
        width, height, bpp, flags);
    const char *foreign = DoubleSetting("FOREIGN");
    if (s && foreign) {
        g_foreign = MakeForeignSurface(foreign);
        s = g_foreign;
    }
    if (s && DoubleSettingIs("SENTINEL", "1"))
        FillSurface(s, HOOK_SENTINEL_WORD);
    if (s && DoubleQuitAfter() == 0)
        PushQuit();
    return s;
}

extern "C" char *SDL_VideoDriverName(char *namebuf, int maxlen)
{
    LogCall("SDL_VideoDriverName");
    if (DoubleFails("headless") && namebuf && maxlen > 0) {
        std::snprintf(namebuf, (size_t)maxlen, "%s", DOUBLE_HEADLESS_DRIVER);
        return namebuf;
    }
    return Real<char *(*)(char *, int)>("SDL_VideoDriverName")(namebuf, maxlen);
}

extern "C" int SDL_LockSurface(SDL_Surface *surface)
{
    if (DoubleLockFails(g_frames + 1)) {
        LogCall("SDL_LockSurface failed");
        return -1;
    }
    LogCall("SDL_LockSurface");
    return Real<int (*)(SDL_Surface *)>("SDL_LockSurface")(surface);
}

extern "C" void SDL_UnlockSurface(SDL_Surface *surface)
{
    LogCall("SDL_UnlockSurface");
    Real<void (*)(SDL_Surface *)>("SDL_UnlockSurface")(surface);
}

static void SaveFrame(SDL_Surface *s, const char *path, const char *mode)
{
    FILE *f = std::fopen(path, mode);
    if (!f)
        return;
    for (int y = 0; y < s->h; y++) {
        const Uint32 *row = (const Uint32 *)((const uint8_t *)s->pixels + y * s->pitch);
        for (int x = 0; x < s->w; x++) {
            Uint8 r, g, b;
            SDL_GetRGB(row[x], s->format, &r, &g, &b);
            uint32_t word = ((uint32_t)r << 16) | ((uint32_t)g << 8) | b;
            std::fwrite(&word, sizeof word, 1, f);
        }
    }
    std::fclose(f);
}

static void HoldUntilReleased(void)
{
    const char *ready = DoubleSetting("HOLD_READY");
    const char *release = DoubleSetting("HOLD_RELEASE");
    if (!ready || !release)
        return;
    char pid[32];
    int n = std::snprintf(pid, sizeof pid, "%d\n", (int)getpid());
    int fd = open(ready, O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) {
        if (write(fd, pid, (size_t)n) < 0)
            n = 0;
        close(fd);
    }
    for (int i = 0; i < 6000 && access(release, F_OK) != 0; i++)
        usleep(10000);
}

static double Now(void)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

__attribute__((destructor)) static void WriteClock(void)
{
    const char *path = DoubleSetting("CLOCK");
    FILE *f = path ? std::fopen(path, "w") : NULL;
    if (!f)
        return;
    std::fprintf(f, "%d %.9f\n", g_frames, g_lastFrameTime - g_firstFrameTime);
    std::fclose(f);
}

extern "C" void SDL_UpdateRect(SDL_Surface *screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h)
{
    g_frames++;
    LogUpdateRect((int)x, (int)y, (unsigned)w, (unsigned)h);
    if (screen != g_foreign)
        Real<void (*)(SDL_Surface *, Sint32, Sint32, Uint32, Uint32)>("SDL_UpdateRect")(screen, x,
                                                                                        y, w, h);
    g_lastFrameTime = Now();
    if (g_frames == 1)
        g_firstFrameTime = g_lastFrameTime;
    const int saved = DoubleSettingNumber("SAVE_FRAME", -1);
    const bool every = DoubleSettingIs("SAVE_EVERY", "1");
    const char *path = DoubleSetting("SAVE_PATH");
    if (path && (g_frames == saved || (every && g_frames < saved)))
        SaveFrame(screen, path, every && g_frames > 1 ? "ab" : "wb");
    if (g_frames == saved)
        HoldUntilReleased();
    if (g_frames == DoubleQuitAfter())
        PushQuit();
    else if (DoubleSettingIs("KEYS", "1"))
        PushKeys();
}

extern "C" int SDL_PollEvent(SDL_Event *event)
{
    int r = Real<int (*)(SDL_Event *)>("SDL_PollEvent")(event);
    LogPollEvent(r, r && event && event->type == SDL_QUIT);
    return r;
}

extern "C" int SDL_UpperBlit(SDL_Surface *src, SDL_Rect *srcrect, SDL_Surface *dst,
                             SDL_Rect *dstrect)
{
    LogCall("SDL_UpperBlit");
    return Real<int (*)(SDL_Surface *, SDL_Rect *, SDL_Surface *, SDL_Rect *)>("SDL_UpperBlit")(
        src, srcrect, dst, dstrect);
}

extern "C" int SDL_Flip(SDL_Surface *screen)
{
    LogCall("SDL_Flip");
    return Real<int (*)(SDL_Surface *)>("SDL_Flip")(screen);
}

extern "C" void SDL_Delay(Uint32 ms)
{
    LogCall("SDL_Delay");
    Real<void (*)(Uint32)>("SDL_Delay")(ms);
}

extern "C" void SDL_Quit(void)
{
    LogCall("SDL_Quit");
    Real<void (*)(void)>("SDL_Quit")();
}
