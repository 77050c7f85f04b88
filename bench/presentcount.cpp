// The watching benchmark's library preloaded in front of SDL 1.2: counts the
// frames the program presents, in a word of the file QEV_BENCH_COUNT_FILE
// names, mapped shared, so that the benchmark reads the count while the
// program runs at the cost of one increment a frame.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

struct SDL_Surface;
struct SDL_Rect;
typedef void (*UpdateRectCall)(SDL_Surface *, int, int, unsigned, unsigned);
typedef void (*UpdateRectsCall)(SDL_Surface *, int, SDL_Rect *);
typedef int (*FlipCall)(SDL_Surface *);

static volatile uint64_t *g_count = NULL;
static int g_depth = 0;  // SDL's own calls of its other update calls: one present

__attribute__((constructor)) static void MapCount(void)
{
    const char *path = std::getenv("QEV_BENCH_COUNT_FILE");
    int fd = path ? open(path, O_RDWR | O_CLOEXEC) : -1;
    if (fd < 0)
        return;
    void *word = mmap(NULL, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (word != MAP_FAILED)
        g_count = (volatile uint64_t *)word;
}

static void Counted(void)
{
    if (--g_depth == 0 && g_count)
        __atomic_add_fetch(g_count, 1, __ATOMIC_RELAXED);
}

extern "C" __attribute__((visibility("default"))) void SDL_UpdateRect(SDL_Surface *screen, int x,
                                                                      int y, unsigned w, unsigned h)
{
    static UpdateRectCall real = (UpdateRectCall)dlsym(RTLD_NEXT, "SDL_UpdateRect");
    g_depth++;
    if (real)
        real(screen, x, y, w, h);
    Counted();
}

extern "C" __attribute__((visibility("default"))) void SDL_UpdateRects(SDL_Surface *screen,
                                                                       int count, SDL_Rect *rects)
{
    static UpdateRectsCall real = (UpdateRectsCall)dlsym(RTLD_NEXT, "SDL_UpdateRects");
    g_depth++;
    if (real)
        real(screen, count, rects);
    Counted();
}

extern "C" __attribute__((visibility("default"))) int SDL_Flip(SDL_Surface *screen)
{
    static FlipCall real = (FlipCall)dlsym(RTLD_NEXT, "SDL_Flip");
    g_depth++;
    int status = real ? real(screen) : -1;
    Counted();
    return status;
}
