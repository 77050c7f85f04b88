// How the launcher has the demo present: the software renderers told from a
// GPU's by name, the pacer's settings as it reads them, and the demo's
// environment that follows from the screen probe's findings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pacersettings.h"
#include "presentation.h"

namespace {

TEST(Presentation, TellsSoftwareRenderersByName)
{
    // The match ignores case and may sit anywhere in the name, as "(SWRAST)" does. The AMD row
    // guards against matching too little text: a GPU's driver may name LLVM too, so "LLVM" alone
    // must not count. An empty name is not taken for software.
    const struct {
        const char *renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa DRI Intel(R) HD Graphics (SWRAST)", true},
        {"Software Rasterizer", true},
        {"LLVMPIPE", true},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"virgl", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NamesSoftwareRenderer(c.renderer), c.software) << c.renderer;
}

TEST(Presentation, ReadsThePacersSettings)
{
    // Pacing needs a number other than zero, so "-1" asks for it while "true" does not. Unset and
    // empty both mean no pacing.
    const struct {
        const char *value;
        bool wanted;
    } paces[] = {{NULL, false}, {"", false},     {"0", false}, {"1", true},
                 {"2", true},   {"true", false}, {"-1", true}};
    for (const auto &c : paces)
        EXPECT_EQ(PaceWanted(c.value), c.wanted) << (c.value ? c.value : "(unset)");
    // Anything but a whole, finite number within limits falls back to 60: "60Hz" fails for its
    // trailing text, and "5" and "1001" for their size.
    const struct {
        const char *value;
        double rate;
    } rates[] = {{NULL, 60.0},     {"", 60.0},    {"59.940", 59.94}, {"144", 144.0},
                 {"75.000", 75.0}, {"0", 60.0},   {"5", 60.0},       {"1001", 60.0},
                 {"60Hz", 60.0},   {"nan", 60.0}, {"inf", 60.0},     {"-60", 60.0}};
    for (const auto &c : rates)
        EXPECT_DOUBLE_EQ(PacedRate(c.value), c.rate) << (c.value ? c.value : "(unset)");
    // PaceRate takes thousandths of a hertz: 59940 gives 59.94. Zero and the out-of-range 2000 Hz
    // both give 60.
    EXPECT_DOUBLE_EQ(PaceRate(0), 60.0);
    EXPECT_DOUBLE_EQ(PaceRate(59940), 59.94);
    EXPECT_DOUBLE_EQ(PaceRate(2000000), 60.0);
}

// The last name is only an input here; the other four are read back after the call.
const char *const SETTINGS[] = {"SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION", "LD_PRELOAD",
                                "QEV_PACER_HZ", "SDL12COMPAT_SYNC_TO_VBLANK"};

// Keeps an unset variable apart from an empty one, and never builds a string from a null pointer.
std::string Get(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "(unset)";
}

// The demo's environment, from a table of probe findings and what the user
// set already ("(unset)" for nothing).
TEST(Presentation, SetsTheDemosEnvironment)
{
    // The loader splits LD_PRELOAD at spaces and colons, so this path has neither; the table's
    // last row has a space and must go unpaced, though still drawn in software.
    const char *pacer = "/p/qev-pacer.so";
    const struct {
        const char *what;
        int gl, millihertz;
        const char *pacer, *userDriver, *userPreload, *userPace;
        bool paced;
        const char *driver, *framebuffer, *preload, *rate;
    } cases[] = {
        {"software GL", GL_IN_SOFTWARE, 0, pacer, NULL, NULL, "1", true, "software", "0", pacer,
         "60.000"},
        {"no GL", GL_ABSENT, 74973, pacer, NULL, NULL, "1", true, "software", "0", pacer, "74.973"},
        {"a GPU", GL_ON_GPU, 60000, pacer, NULL, NULL, "1", false, "(unset)", "(unset)", "(unset)",
         "(unset)"},
        {"unpaced", GL_IN_SOFTWARE, 60000, pacer, NULL, NULL, "0", false, "software", "0",
         "(unset)", "(unset)"},
        {"the user's renderer", GL_IN_SOFTWARE, 60000, pacer, "opengl", NULL, "1", false, "opengl",
         "0", "(unset)", "(unset)"},
        {"the user's preload", GL_IN_SOFTWARE, 60000, pacer, NULL, "/x/hook.so", "1", true,
         "software", "0", "/x/hook.so /p/qev-pacer.so", "60.000"},
        {"no pacer", GL_IN_SOFTWARE, 60000, "", NULL, NULL, "1", false, "software", "0", "(unset)",
         "(unset)"},
        {"a pacer LD_PRELOAD cannot name", GL_IN_SOFTWARE, 60000, "/my files/qev-pacer.so", NULL,
         NULL, "1", false, "software", "0", "(unset)", "(unset)"},
    };
    for (const auto &c : cases) {
        // The environment belongs to the whole process, so without this a row would see what the
        // row before it left behind.
        for (const char *name : SETTINGS)
            unsetenv(name);
        if (c.userDriver)
            setenv("SDL_RENDER_DRIVER", c.userDriver, 1);
        if (c.userPreload)
            setenv("LD_PRELOAD", c.userPreload, 1);
        setenv("SDL12COMPAT_SYNC_TO_VBLANK", c.userPace, 1);
        // This call writes the variables read below, so it comes first. A rate of 74973 is written
        // as "74.973", and 0 as "60.000".
        EXPECT_EQ(ChoosePresentation(c.gl, c.millihertz, c.pacer), c.paced) << c.what;
        EXPECT_EQ(Get("SDL_RENDER_DRIVER"), c.driver) << c.what;
        EXPECT_EQ(Get("SDL_FRAMEBUFFER_ACCELERATION"), c.framebuffer) << c.what;
        // A preload the user set stays in front, with the pacer added after a space.
        EXPECT_EQ(Get("LD_PRELOAD"), c.preload) << c.what;
        EXPECT_EQ(Get("QEV_PACER_HZ"), c.rate) << c.what;
    }
    for (const char *name : SETTINGS)
        unsetenv(name);
}

}  // namespace
