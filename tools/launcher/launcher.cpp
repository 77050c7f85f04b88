// qev-demo: shows a picture with the demo in one command. The demo reads
// "qev.pcx" from the folder it runs in and takes no arguments, so this puts
// the picture there, in a private temporary folder: the demo's own picture,
// a PCX the demo shows as it is, or any other image converted first in the
// relief band. It runs the demo, waits for it, removes the folder on every
// path and ends with the demo's status. What differs by system is behind
// launcher.h.
//
// C++ rather than a script: it decides whether a PCX is one the demo
// accepts with the demo's own reader, and it can clean up before it ends
// however the demo ended.
#include "launcher.h"

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "convertoptions.h"
#include "greyimage.h"
#include "inputfile.h"
#include "optionproblem.h"
#include "placepicture.h"
#include "render/render.h"
#include "shownname.h"

const char *const PROGRAM = "qev-demo";
const char *const PICTURE = "qev.pcx";
// The private folders' names start so, for a later launcher to find those
// a launcher that was ended could not remove.
static const char *FOLDER_PREFIX = "qev-demo-";

// The most --scale takes, and what a window leaves of the screen for its
// frame and the desktop's panels.
static const int MAX_WINDOW_SCALE = 8;
static const int WINDOW_ROOM_X = 64;
static const int WINDOW_ROOM_Y = 128;

static const char *USAGE_TEXT =
    "Usage: qev-demo [OPTION]... [PICTURE]\n"
    "\n"
    "Shows PICTURE with the bump-mapping demo: an 800 x 600 PCX that the demo\n"
    "reads as it is, or any " IMAGE_FORMATS " image,\n"
    "which is first turned into one as 'qev_heightmap convert' does, in the\n"
    "relief band.\n"
    "With no PICTURE it shows the demo's own picture. Close the window to end it.\n"
    "\n"
    "Options of the conversion (see 'qev_heightmap --help'):\n"
    "  --fill, --fit, --blur R, --invert, --floor N, --ceiling N\n"
    "  --no-band     convert without the relief band: heights 0 (red ground)\n"
    "                and 255 (drawn black) stay as they are; with the band, the\n"
    "                default, the flat white and black of a page or a logo lie\n"
    "                inside the lit range, and the light shows them\n"
    "\n";
// After the system's own options.
static const char *HELP_OPTIONS = "  -h, --help    show this help and exit\n"
                                  "  --version     show the version and exit\n"
                                  "\n";

int SayPlacement(int placed, const std::string &from, const PrivateFolder &folder, const char *why)
{
    if (placed == PLACE_REFUSED)
        return Fail("cannot convert " + from + ": " + why);
    if (placed == PLACE_UNREAD)
        return Fail("cannot read " + from + ": " + why);
    if (placed == PLACE_UNWRITTEN)
        return Fail("cannot write the picture into " + PathInFolder(folder, PICTURE) + ": " + why);
    return 0;
}

// Puts the picture into the folder as the demo's: the demo's own copied
// whole, any other placed (placepicture.h), converted the system's way when
// it is not shown as it is. Returns 0, or the status to end with, said.
static int PlacePicture(const std::string &own, const char *picture, const LauncherOptions &options,
                        const PrivateFolder &folder)
{
    std::string from = picture ? picture : DefaultPicture(own);
    std::string problem;
    FILE *in = OpenInputFile(from.c_str(), &problem);
    if (!in)
        return Fail("cannot read " + from + ": " + problem);
    char why[WHY_SIZE];
    FILE *out = CreateInFolder(folder, PICTURE);
    int placed = PLACE_UNWRITTEN;
    if (!out)
        Refuse(why, "%s", std::strerror(errno));
    else if (picture)
        placed = PlaceAsItIs(in, options.shaping, out, why);
    else
        placed = CopyPictureStart(in, -1, out, why);
    int status = 0;
    if (placed == PLACE_TO_CONVERT && !StopStatus())
        status = ConvertPicture(own, in, out, picture, options, folder);
    if (out && std::fclose(out) != 0 && placed == PLACED) {
        placed = PLACE_UNWRITTEN;
        Refuse(why, "%s", std::strerror(errno));
    }
    std::fclose(in);
    if (int stopped = StopStatus())
        return stopped;
    return placed == PLACE_TO_CONVERT ? status : SayPlacement(placed, from, folder, why);
}

// The picture shown: the one named; for a hack with none named, the one the
// user's screensaver settings choose, else, or where that one is refused,
// the demo's own. Returns 0, or the status to end with.
static int PlaceShownPicture(const std::string &own, const char *picture,
                             const LauncherOptions &options, const PrivateFolder &folder)
{
    std::string chosen = !picture && options.show == SHOWN_HOSTED ? HackPicture(folder) : "";
    if (int stopped = StopStatus())
        return stopped;
    if (chosen.empty())
        return PlacePicture(own, picture, options, folder);
    int status = PlacePicture(own, chosen.c_str(), options, folder);
    if (status == 0 || StopStatus())
        return status;
    std::fprintf(stderr, "%s: it shows its own picture instead\n", PROGRAM);
    return PlacePicture(own, NULL, options, folder);
}

// Screensaver hosts write their options with one dash, as X programs do:
// those two are read as the long options they are. The rest, and anything
// after "--", stay as written.
static void ReadHostSpellings(int argc, char **argv)
{
    static std::vector<std::string> respelled;
    respelled.reserve((size_t)argc);
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; i++) {
        if (std::strcmp(argv[i], "-root") == 0 || std::strcmp(argv[i], "-window-id") == 0 ||
            std::strncmp(argv[i], "-window-id=", 11) == 0) {
            respelled.push_back(std::string("-") + argv[i]);
            argv[i] = &respelled.back()[0];
        }
    }
}

// An X window's id as hosts write it: decimal, or hexadecimal after 0x. A
// leading 0 is no octal: "010" is ten.
static bool ParseWindowId(const char *text, unsigned long *window)
{
    bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char *digits = hex ? text + 2 : text;
    if (!(hex ? std::isxdigit((unsigned char)*digits) : std::isdigit((unsigned char)*digits)))
        return false;
    char *end = NULL;
    errno = 0;
    unsigned long long value = std::strtoull(digits, &end, hex ? 16 : 10);
    if (errno || *end || value == 0 || value > 0xFFFFFFFFull)
        return false;
    *window = (unsigned long)value;
    return true;
}

// The window a hosted show draws in: the host's own, else the one named,
// else (0) the whole screen's.
static unsigned long HostWindow(unsigned long named)
{
    const char *given = std::getenv("XSCREENSAVER_WINDOW");
    unsigned long window = 0;
    if (given && *given && ParseWindowId(given, &window))
        return window;
    if (given && *given)
        std::fprintf(stderr, "%s: XSCREENSAVER_WINDOW='%s' is ignored: it names no window\n",
                     PROGRAM, ShownName(given).c_str());
    return named;
}

// Reads the options. Returns -1 to go on, or the status to end with.
static int ReadOptions(int argc, char **argv, LauncherOptions *options)
{
    enum {
        OPT_HELP = CONVERT_OPTIONS_END,
        OPT_VERSION,
        OPT_NOTIFY,
        OPT_SCALE,
        OPT_FULLSCREEN,
        OPT_ROOT,
        OPT_WINDOW_ID,
        OPT_ADD_TO_XSCREENSAVER
    };
    static const option own[] = {
        {"help", no_argument, NULL, OPT_HELP},
        {"version", no_argument, NULL, OPT_VERSION},
        {"notify", no_argument, NULL, OPT_NOTIFY},
        {"scale", required_argument, NULL, OPT_SCALE},
        {"fullscreen", no_argument, NULL, OPT_FULLSCREEN},
        {"root", no_argument, NULL, OPT_ROOT},
        {"window-id", required_argument, NULL, OPT_WINDOW_ID},
        {"add-to-xscreensaver", no_argument, NULL, OPT_ADD_TO_XSCREENSAVER},
        {NULL, 0, NULL, 0}};
    static const std::vector<option> longOptions = ConvertLongOptions(own);
    DefaultConvertOptions(&options->convert);
    options->shaping = false;
    options->notify = false;
    options->picture = NULL;
    options->scale = 0;
    options->show = SHOWN_IN_WINDOW;
    options->root = false;
    options->hostWindow = 0;
    bool fullscreen = false;
    ReadHostSpellings(argc, argv);
    std::string problem;
    opterr = 0;
    int c, index = 0;
    while ((c = getopt_long(argc, argv, ":h", longOptions.data(), &index)) != -1) {
        switch (c) {
        case 'h':
        case OPT_HELP:
            return TellHelp(std::string(USAGE_TEXT) + SYSTEM_OPTIONS + HELP_OPTIONS + SYSTEM_USAGE);
        case OPT_VERSION:
            return Tell(std::string(PROGRAM) + " " + QEV_VERSION + "\n");
        case OPT_ADD_TO_XSCREENSAVER:
            return AddToXScreenSaver();
        case OPT_NOTIFY:
            options->notify = true;
            break;
        case OPT_SCALE:
            if (!ParseNumber(optarg, 1, MAX_WINDOW_SCALE, &options->scale))
                return Usage("--scale takes a whole number from 1 to " +
                             std::to_string(MAX_WINDOW_SCALE) + ", not '" + optarg + "'");
            break;
        case OPT_FULLSCREEN:
            fullscreen = true;
            break;
        case OPT_ROOT:
            options->root = true;
            break;
        case OPT_WINDOW_ID:
            if (!ParseWindowId(optarg, &options->hostWindow))
                return Usage(std::string("--window-id takes an X window's id, in decimal or "
                                         "0x hexadecimal, not '") +
                             optarg + "'");
            break;
        default: {
            int taken =
                TakeConvertOption(c, optarg, &options->convert, &options->shaping, &problem);
            if (taken < 0)
                return Usage(OptionProblem(c, argv));
            if (taken == 0)
                return Usage(problem);
            options->written.push_back(std::string("--") + longOptions[index].name);
            if (longOptions[index].has_arg == required_argument)
                options->written.push_back(optarg);
            break;
        }
        }
    }
    if (argc - optind > 1)
        return Usage("it shows one picture at a time");
    bool hosted = options->root || options->hostWindow;
    if (fullscreen && hosted)
        return Usage("--fullscreen makes a window of its own; --root and --window-id draw in "
                     "another's: choose one");
    if (options->scale && (fullscreen || hosted))
        return Usage("--scale is for the demo's own window; full screen and a host's window "
                     "take the largest whole scale that fits");
    if (hosted && !SHOWS_IN_HOST_WINDOWS)
        return Usage("--root and --window-id are for XScreenSaver, on X; on Windows the "
                     "screensaver is qev-demo.scr");
    options->show = fullscreen ? SHOWN_FULL_SCREEN : hosted ? SHOWN_HOSTED : SHOWN_IN_WINDOW;
    if (hosted)
        options->hostWindow = HostWindow(options->hostWindow);
    if (!CheckConvertOptions(&options->convert, &problem))
        return Usage(problem);
    return -1;
}

// The largest whole scale, 1 to MAX_WINDOW_SCALE, at which the demo's
// window fits the screen with room for its frame.
static int LargestFittingScale(int screenWidth, int screenHeight)
{
    int scale = 1;
    while (scale < MAX_WINDOW_SCALE &&
           (long)(scale + 1) * FRAME_WIDTH + WINDOW_ROOM_X <= screenWidth &&
           (long)(scale + 1) * FRAME_HEIGHT + WINDOW_ROOM_Y <= screenHeight)
        scale++;
    return scale;
}

// The scale the demo's window is shown at: the one asked for (1: none),
// else the user's own setting, taken as --scale is, else the largest that
// fits the screen. A window larger than the screen is refused; on a screen
// smaller than the window, *show becomes full screen. Returns 0, or the
// status to end with, said.
static int ChooseWindowScale(int asked, int *show)
{
    ScreenFacts screen;
    ReadScreenFacts(&screen);
    // A window larger than the screen would open with its title bar, and
    // the close button, out of reach: the frame goes full screen instead,
    // fitted to it, unless a scale is asked for.
    if (!asked && !screen.scaleSet && screen.width > 0 &&
        (screen.width < FRAME_WIDTH || screen.height < FRAME_HEIGHT)) {
        std::fprintf(stderr,
                     "%s: the screen (%d x %d) is smaller than the %d x %d window: the frame is "
                     "shown full screen, fitted to it (--scale 1 keeps the window)\n",
                     PROGRAM, screen.width, screen.height, FRAME_WIDTH, FRAME_HEIGHT);
        *show = SHOWN_FULL_SCREEN;
        return 0;
    }
    std::string named = "--scale " + std::to_string(asked);  // where the scale comes from
    if (!asked && screen.scaleSet) {
        named = std::string(screen.scaleSetting) + "=" + screen.scaleSet;
        if (!ParseNumber(screen.scaleSet, 1, MAX_WINDOW_SCALE, &asked))
            std::fprintf(stderr,
                         "%s: %s='%s' is ignored: it takes a whole number from 1 to %d, as "
                         "--scale does\n",
                         PROGRAM, screen.scaleSetting, ShownName(screen.scaleSet).c_str(),
                         MAX_WINDOW_SCALE);
    }
    bool known = screen.width > 0 && screen.height > 0;
    int scale = screen.unscaled ? 1
                : asked         ? asked
                : known         ? LargestFittingScale(screen.width, screen.height)
                                : 1;
    if (scale > 1 && known &&
        ((long)scale * FRAME_WIDTH > screen.width || (long)scale * FRAME_HEIGHT > screen.height))
        return Usage(named + " makes a window of " + std::to_string(scale * FRAME_WIDTH) + " x " +
                     std::to_string(scale * FRAME_HEIGHT) + ", larger than the screen (" +
                     std::to_string(screen.width) + " x " + std::to_string(screen.height) + ")");
    SetWindowScale(scale, asked != 0, named);
    return 0;
}

// Everything between the options and the end: the folder made, the picture
// placed, the demo run, the folder removed. Returns the status to end with.
static int Show(const char *picture, const LauncherOptions &asked)
{
    std::string own;
    if (int status = FindOwnFolder(&own))
        return status;
    if (int status = CheckDisplay(asked.show))
        return status;
    LauncherOptions options = asked;
    if (options.show == SHOWN_IN_WINDOW)
        if (int status = ChooseWindowScale(options.scale, &options.show))
            return status;
    std::string problem, base, note, why;
    std::string wanted = TempBase(&problem);
    if (wanted.empty())
        return Fail(problem);
    int baseFolder = OpenTempBase(wanted, &base, &note, &why);
    if (baseFolder < 0)
        return Fail("cannot make a temporary folder in " + base + TEMP_BASE_NAMED + ": " + why);
    if (!note.empty())
        std::fprintf(stderr, "%s: the temporary folder is made in %s, not in %s%s: %s\n", PROGRAM,
                     ShownName(base).c_str(), ShownName(wanted).c_str(), TEMP_BASE_NAMED,
                     ShownName(note).c_str());
    RemoveAbandonedFolders(baseFolder, base, FOLDER_PREFIX);
    PrivateFolder folder;
    if (!MakePrivateFolder(baseFolder, base, FOLDER_PREFIX, &folder, &why)) {
        CloseTempBase(baseFolder);
        return Fail("cannot make a temporary folder in " + base + TEMP_BASE_NAMED + ": " + why);
    }
    int status = PlaceShownPicture(own, picture, options, folder);
    if (status == 0)
        status = RunDemo(own, folder, options);
    RemovePrivateFolder(&folder);
    CloseTempBase(baseFolder);
    return status;
}

int main(int argc, char *argv[])
{
    LauncherOptions options;
    int status = ReadOptions(argc, argv, &options);
    if (status < 0) {
        StartLauncher();
        options.picture = optind < argc ? argv[optind] : NULL;
        status = Show(options.picture, options);
    }
    return EndLauncher(status, options);
}
