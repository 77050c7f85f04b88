// The demo's way of presenting (see presentation.h): OpenGL's renderer read
// through GLX, opened at run time so that the launcher runs where it is not
// installed, and the refresh rate through the launcher's RandR (xlibrary.h).
#include "presentation.h"

#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pacersettings.h"
#include "xlibrary.h"

static const char *RENDER_DRIVER_SETTING = "SDL_RENDER_DRIVER";
static const char *FRAMEBUFFER_SETTING = "SDL_FRAMEBUFFER_ACCELERATION";
static const char *PRELOAD_SETTING = "LD_PRELOAD";
// Where the pacer is, from the launcher's folder: as installed, and in the
// build folder.
static const char *INSTALLED_PACER = "/../libexec/qev/qev-pacer.so";
static const char *PACER = "/qev-pacer.so";
static const char *const SOFTWARE_RENDERERS[] = {"llvmpipe", "softpipe", "swrast",
                                                 "software rasterizer"};

// GLX's calls as they are exported; its headers are not needed.
typedef void *(*ChooseConfigCall)(Display *, int, const int *, int *);
typedef void *(*NewContextCall)(Display *, void *, int, void *, int);
typedef unsigned long (*CreatePbufferCall)(Display *, void *, const int *);
typedef int (*MakeCurrentCall)(Display *, unsigned long, unsigned long, void *);
typedef void (*DestroyContextCall)(Display *, void *);
typedef void (*DestroyPbufferCall)(Display *, unsigned long);
typedef const unsigned char *(*GetStringCall)(unsigned);
const int GLX_DRAWABLE_TYPE = 0x8010, GLX_PBUFFER_BIT = 0x4, GLX_RENDER_TYPE = 0x8011,
          GLX_RGBA_BIT = 0x1, GLX_RGBA_TYPE = 0x8014, GLX_PBUFFER_WIDTH = 0x8041,
          GLX_PBUFFER_HEIGHT = 0x8040;
const unsigned GL_RENDERER = 0x1F01;

bool NamesSoftwareRenderer(const char *renderer)
{
    for (const char *name : SOFTWARE_RENDERERS) {
        for (const char *at = renderer; *at; at++) {
            if (strncasecmp(at, name, std::strlen(name)) == 0)
                return true;
        }
    }
    return false;
}

// The kind of renderer (GL_RENDERER) of a context that GLX makes current on
// a pbuffer of one pixel, through libGL (gl).
static int ReadGlKindThrough(void *gl, Display *display, int screen)
{
    ChooseConfigCall chooseConfig = (ChooseConfigCall)dlsym(gl, "glXChooseFBConfig");
    NewContextCall newContext = (NewContextCall)dlsym(gl, "glXCreateNewContext");
    CreatePbufferCall createPbuffer = (CreatePbufferCall)dlsym(gl, "glXCreatePbuffer");
    MakeCurrentCall makeCurrent = (MakeCurrentCall)dlsym(gl, "glXMakeContextCurrent");
    DestroyContextCall destroyContext = (DestroyContextCall)dlsym(gl, "glXDestroyContext");
    DestroyPbufferCall destroyPbuffer = (DestroyPbufferCall)dlsym(gl, "glXDestroyPbuffer");
    GetStringCall getString = (GetStringCall)dlsym(gl, "glGetString");
    if (!chooseConfig || !newContext || !createPbuffer || !makeCurrent || !destroyContext ||
        !destroyPbuffer || !getString)
        return GL_ABSENT;
    const int wanted[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, 0};
    int count = 0;
    void **configs = (void **)chooseConfig(display, screen, wanted, &count);
    if (!configs || count <= 0) {
        if (configs)
            g_free(configs);
        return GL_ABSENT;
    }
    void *config = configs[0];
    g_free(configs);
    void *context = newContext(display, config, GLX_RGBA_TYPE, NULL, 1);
    const int size[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, 0};
    unsigned long pbuffer = context ? createPbuffer(display, config, size) : 0;
    const unsigned char *name = NULL;
    if (pbuffer && makeCurrent(display, pbuffer, pbuffer, context))
        name = getString(GL_RENDERER);
    int kind = !name                                       ? GL_ABSENT
               : NamesSoftwareRenderer((const char *)name) ? GL_IN_SOFTWARE
                                                           : GL_ON_GPU;
    if (pbuffer) {
        makeCurrent(display, 0, 0, NULL);
        destroyPbuffer(display, pbuffer);
    }
    if (context)
        destroyContext(display, context);
    return kind;
}

int ReadGlKind(Display *display, int screen)
{
    void *gl = dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!gl)
        return GL_ABSENT;
    int kind = ReadGlKindThrough(gl, display, screen);
    // libGL stays loaded: it keeps hooks on the display, which stays open.
    return kind;
}

double PaceRate(int millihertz)
{
    double rate = millihertz / 1000.0;
    return rate >= LOWEST_REFRESH_HZ && rate <= HIGHEST_REFRESH_HZ ? rate : DEFAULT_REFRESH_HZ;
}

bool ChoosePresentation(int gl, int millihertz, const std::string &pacer)
{
    if (gl == GL_ON_GPU)
        return false;
    setenv(RENDER_DRIVER_SETTING, "software", 0);
    setenv(FRAMEBUFFER_SETTING, "0", 0);
    // A renderer the user chose keeps its own vsync; a path with a space or
    // a colon is none LD_PRELOAD can name.
    if (pacer.empty() || pacer.find_first_of(" :") != std::string::npos ||
        std::strcmp(std::getenv(RENDER_DRIVER_SETTING), "software") != 0 ||
        !PaceWanted(std::getenv(PACE_SETTING)))
        return false;
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.3f", PaceRate(millihertz));
    setenv(PACER_RATE_SETTING, rate, 1);
    const char *preloaded = std::getenv(PRELOAD_SETTING);
    std::string preload = preloaded && *preloaded ? std::string(preloaded) + " " + pacer : pacer;
    setenv(PRELOAD_SETTING, preload.c_str(), 1);
    return true;
}

void ReadPresentation(Display *display, int screen, int *gl, int *millihertz)
{
    *millihertz = ReadRefreshMillihertz(display, RootWindow(display, screen));
    *gl = ReadGlKind(display, screen);
}

std::string FindPacer(const std::string &own)
{
    for (const char *place : {INSTALLED_PACER, PACER}) {
        if (access((own + place).c_str(), R_OK) == 0)
            return own + place;
    }
    return "";
}
