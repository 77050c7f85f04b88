// The benchmark's library preloaded in front of SDL: times each frame of the
// real program from SDL_LockSurface to SDL_UnlockSurface, and can put a plain
// copy of a prepared frame in the pass's place. Driven by QEV_BENCH_*:
//   PASS=shade        the program's own pass, timed between the real lock and
//                     the real unlock
//   PASS=copy         the hook locks the surface itself, copies a prepared
//                     frame into its pixels (timed), unlocks it, and tells the
//                     program the lock failed, so that it skips its pass and
//                     its unlock: SDL sees the same calls in the same order
//   PASS=none         the same with nothing between the lock and the unlock
//   FRAMES=K          push SDL_QUIT once frame K is presented
//   TIMES=path        at exit: "FRAMES SECONDS", the frames presented and the
//                     time from the first presented frame to the last, then
//                     each frame's lock-to-unlock time in nanoseconds
#include <SDL.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

static const int MAX_FRAMES = 100000;
static int64_t g_frameTimes[MAX_FRAMES];
static int g_timed = 0;
static int g_presented = 0;
static int64_t g_lockedAt = 0;
static int64_t g_firstPresent = 0;
static int64_t g_lastPresent = 0;
static uint8_t *g_prepared = NULL;

template <typename F> static F Real(const char *name)
{
    return (F)dlsym(RTLD_NEXT, name);
}

static const char *Setting(const char *name)
{
    char key[64];
    std::snprintf(key, sizeof key, "QEV_BENCH_%s", name);
    return std::getenv(key);
}

static bool PassIs(const char *mode)
{
    const char *s = Setting("PASS");
    return std::strcmp(s ? s : "shade", mode) == 0;
}

static int64_t Now(void)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static void RecordFrame(int64_t start)
{
    int64_t end = Now();
    if (g_timed < MAX_FRAMES)
        g_frameTimes[g_timed++] = end - start;
}

// A frame-sized block of words that are not all alike, written once before
// the first frame, so that its pages are the program's own and not the
// system's shared zero page.
static const uint8_t *PreparedFrame(size_t bytes)
{
    if (!g_prepared) {
        g_prepared = (uint8_t *)std::malloc(bytes);
        if (!g_prepared)
            return NULL;
        uint32_t word = 0x00204080u;
        for (size_t i = 0; i + 4 <= bytes; i += 4) {
            word = word * 1664525u + 1013904223u;
            std::memcpy(g_prepared + i, &word, 4);
        }
    }
    return g_prepared;
}

extern "C" int SDL_LockSurface(SDL_Surface *surface)
{
    int r = Real<int (*)(SDL_Surface *)>("SDL_LockSurface")(surface);
    if (r != 0 || PassIs("shade")) {
        g_lockedAt = Now();
        return r;
    }
    size_t bytes = (size_t)surface->pitch * (size_t)surface->h;
    const uint8_t *from = PreparedFrame(bytes);
    int64_t start = Now();
    if (from && PassIs("copy"))
        std::memcpy(surface->pixels, from, bytes);
    RecordFrame(start);
    Real<void (*)(SDL_Surface *)>("SDL_UnlockSurface")(surface);
    return -1;
}

extern "C" void SDL_UnlockSurface(SDL_Surface *surface)
{
    RecordFrame(g_lockedAt);
    Real<void (*)(SDL_Surface *)>("SDL_UnlockSurface")(surface);
}

extern "C" void SDL_UpdateRect(SDL_Surface *screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h)
{
    Real<void (*)(SDL_Surface *, Sint32, Sint32, Uint32, Uint32)>("SDL_UpdateRect")(screen, x, y, w,
                                                                                    h);
    g_lastPresent = Now();
    if (++g_presented == 1)
        g_firstPresent = g_lastPresent;
    const char *frames = Setting("FRAMES");
    if (frames && g_presented == std::atoi(frames)) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
    }
}

__attribute__((destructor)) static void WriteTimes(void)
{
    const char *path = Setting("TIMES");
    FILE *f = path ? std::fopen(path, "w") : NULL;
    if (!f)
        return;
    std::fprintf(f, "%d %.9f\n", g_presented, (double)(g_lastPresent - g_firstPresent) * 1e-9);
    for (int i = 0; i < g_timed; i++)
        std::fprintf(f, "%lld\n", (long long)g_frameTimes[i]);
    std::fclose(f);
}
