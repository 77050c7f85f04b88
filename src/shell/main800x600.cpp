// The program's entry: sets up SDL and the 800 x 600 x 32 display, builds the
// renderer's tables, reads the height map, then shades and presents frame
// after frame until the window is closed.
#include <SDL.h>

#include <cstdint>
#include <cstdlib>

#include "framewait.h"
#include "heightmap/pcx.h"
#include "render/fastshade.h"  // the make-up of the FastShade held here
#include "render/render.h"
#include "startupfailure.h"
#include "unseendriver.h"

static const char HEIGHT_MAP_FILE[] = "qev.pcx";
static const int FRAME_DEPTH = 32;

// The shading pass writes colour words straight into a packed surface:
// 0x00RRGGBB, or with red and blue the other way round (the web page's
// canvas) from ramps built swapped. Any other layout gets an off-screen
// surface of the colour-word layout, blitted to the display each frame.
static bool IsPackedLayout(const SDL_Surface *surface, Uint32 red, Uint32 blue)
{
    const SDL_PixelFormat *f = surface->format;
    return f->BytesPerPixel == 4 && f->Rmask == red && f->Gmask == 0x0000FF00u &&
           f->Bmask == blue && surface->pitch == FRAME_WIDTH * (int)sizeof(uint32_t);
}

static bool TakesColourWords(const SDL_Surface *surface)
{
    return IsPackedLayout(surface, 0x00FF0000u, 0x000000FFu) && surface->format->Amask == 0;
}

// The canvas names its top byte alpha, and its SDL makes that byte opaque
// whatever the program wrote there.
static bool TakesSwappedColourWords(const SDL_Surface *surface)
{
    Uint32 alpha = surface->format->Amask;
    return IsPackedLayout(surface, 0x000000FFu, 0x00FF0000u) &&
           (alpha == 0 || alpha == 0xFF000000u);
}

// A mode set up on a driver that shows nothing, which the user did not ask
// for, is a window nobody can see or close.
static bool IsUnseen(void)
{
    char driver[32];
    return SDL_VideoDriverName(driver, (int)sizeof driver) &&
           IsUnseenFallback(driver, std::getenv("SDL_VIDEODRIVER"));
}

static SDL_Surface *CreateColourWordSurface(void)
{
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, FRAME_WIDTH, FRAME_HEIGHT, FRAME_DEPTH,
                                          0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0);
    if (s && !TakesColourWords(s)) {
        SDL_FreeSurface(s);
        s = NULL;
    }
    return s;
}

int main(int argc, char *argv[])
{
    (void)argc;
    (void)argv;

    // Held in a static so that, when an early return leaves the map to the
    // operating system, a leak checker at exit finds it still referenced, as
    // it is, and the exit status stays the program's own.
    static uint32_t *heightMap;
    heightMap = (uint32_t *)std::malloc(FRAME_WIDTH * FRAME_HEIGHT * sizeof(uint32_t));
    if (!heightMap)
        return -1;

    int width = FRAME_WIDTH;
    int height = FRAME_HEIGHT;
    LightPath path;
    InitLightPath(&path);
    int done = 0;
    SDL_Surface *surface = NULL;
    SDL_Surface *offscreen = NULL;
    SDL_Event event;
    int lightMap[LIGHT_MAP_SIZE * LIGHT_MAP_SIZE];
    uint32_t blueRamp[RAMP_SIZE];
    uint32_t redRamp[RAMP_SIZE];
    // Two and a half megabytes with the per-pixel slopes: static, not on the stack.
    static FastShade fast;
    int lightX = 0;
    int lightY = 0;

    if (SDL_Init(SDL_INIT_VIDEO) == -1) {
        ReportStartupFailure(FAILED_SDL_INIT);
        return -1;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == -1) {
        ReportStartupFailure(FAILED_VIDEO_SUBSYSTEM);
        return -1;
    }
    surface = SDL_SetVideoMode(FRAME_WIDTH, FRAME_HEIGHT, FRAME_DEPTH, SDL_DOUBLEBUF);
    if (surface && IsUnseen())
        surface = NULL;
    bool swapped = surface && TakesSwappedColourWords(surface);
    if (surface && !swapped && !TakesColourWords(surface)) {
        offscreen = CreateColourWordSurface();
        if (!offscreen)
            surface = NULL;
    }
    if (!surface) {
        ReportStartupFailure(FAILED_VIDEO_MODE);
        return -1;
    }

    BuildLightMap(lightMap);
    BuildRamps(blueRamp, redRamp);
    if (swapped)
        SwapRampChannels(blueRamp, redRamp);
    PrepareFastShade(lightMap, blueRamp, redRamp, &fast);
    loadpcx(HEIGHT_MAP_FILE, (unsigned)(width * height), heightMap);
    PrepareSlopes(heightMap, width, height, &fast);
    AdvanceLight(&path, width, height, &lightX, &lightY);

    SDL_Surface *target = offscreen ? offscreen : surface;
    do {
        // A surface that cannot be locked is left as it is for this frame.
        if (SDL_LockSurface(target) == 0) {
            ShadeFrame(heightMap, width, height, lightX, lightY, lightMap, blueRamp, redRamp, &fast,
                       (uint32_t *)target->pixels);
            SDL_UnlockSurface(target);
            if (offscreen)
                SDL_BlitSurface(offscreen, NULL, surface, NULL);
        }
        SDL_UpdateRect(surface, 0, 0, 0, 0);
        WaitForNextFrame();
        AdvanceLight(&path, width, height, &lightX, &lightY);
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT)
                done = 1;
        }
    } while (!done);

    if (offscreen)
        SDL_FreeSurface(offscreen);
    SDL_Quit();
    std::free(heightMap);
    return 0;
}
