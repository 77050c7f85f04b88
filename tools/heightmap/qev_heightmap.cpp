// qev_heightmap: makes the demo's picture file "qev.pcx" (the default
// picture, or one converted from an image) and previews the demo's frames
// for a picture without a display.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "defaultpicture.h"
#include "heightconvert.h"
#include "heightmap/pcx.h"
#include "imageread.h"
#include "outfile.h"
#include "pcxfile.h"
#include "preview.h"

static const char *PROGRAM = "qev_heightmap";
static const int STATUS_FAILED = 1;
static const int STATUS_USAGE = 2;
static const int GIF_CENTISECONDS = 4;  // 25 frames a second
// About 4.6 hours of the demo at 60 frames a second; each frame costs a
// step of the light's path to reach.
static const int MAX_FRAME = 1000000;
static const int MAX_GIF_FRAMES = 10000;
static const std::string MAX_FRAME_TEXT = std::to_string(MAX_FRAME);

// printf format: the limits come from their constants.
static const char *USAGE_FORMAT =
    "Usage: qev_heightmap make OUT.pcx\n"
    "       qev_heightmap convert [OPTION]... IN OUT.pcx\n"
    "       qev_heightmap preview [--frame K] IN.pcx OUT.png\n"
    "       qev_heightmap preview --frames A..B [--step N] IN.pcx OUT.gif\n"
    "\n"
    "Makes the height map the demo reads from \"qev.pcx\": 800 x 600 pixels whose\n"
    "values are heights. 0 is flat ground, lit red; 1 to 254 is relief, lit blue;\n"
    "255 is drawn black.\n"
    "\n"
    "  make        write the demo's default picture to OUT.pcx\n"
    "  convert     turn a PNG, JPEG, GIF, BMP or PGM image into OUT.pcx: its\n"
    "              grey values (laid over black where it is transparent), scaled\n"
    "              to 800 x 600, become the heights\n"
    "  preview     render the demo's frames for IN.pcx with its own renderer\n"
    "\n"
    "Options of convert, applied in this order after scaling:\n"
    "  --fill        cover the frame, cropping what overflows (the default)\n"
    "  --fit         show the whole image, with black bars (height 255) around it\n"
    "  --blur R      soften by averaging over R pixels each way (0..100); the\n"
    "                shading follows slopes, so noisy photos want a few pixels\n"
    "  --invert      height = 255 - grey: dark parts stand out\n"
    "  --floor N     heights at or below N become 0, flat red ground (0..255)\n"
    "  --ceiling N   heights at or above N become 255, drawn black (0..255);\n"
    "                the floor may not lie above the ceiling\n"
    "With none of them, an 800 x 600 grey image keeps every value as its height.\n"
    "\n"
    "Images convert reads, told by their content, not their name: PNG (any\n"
    "depth; 16-bit samples are scaled to 8), JPEG (grey or colour, not CMYK),\n"
    "GIF (its first image), BMP (uncompressed) and PGM (binary or plain, any\n"
    "maxval). It refuses, with the reason, anything else, anything damaged or\n"
    "cut short, and any image over %d pixels a side or %ld million pixels in\n"
    "all: it never pads what is missing, and it holds at most about 256 MB.\n"
    "\n"
    "Options of preview:\n"
    "  --frame K       render frame K, counting from 1 (default 1), as a PNG\n"
    "  --frames A..B   render frames A to B as an animated GIF that loops,\n"
    "                  at 25 frames a second\n"
    "  --step N        with --frames, keep every Nth frame (default 1)\n"
    "Frames are numbered up to %d, and a GIF holds at most %d.\n"
    "\n"
    "  --help        show this help and exit\n"
    "\n"
    "Output files are written whole or not at all: to a temporary file beside\n"
    "OUT, then renamed over it. An OUT that exists keeps its permission bits;\n"
    "one that is not a regular file (a folder, a device, a FIFO) is refused,\n"
    "so output cannot be piped. Stopped by Ctrl-C or a signal to end, the tool\n"
    "removes its temporary file and leaves OUT as it was.\n"
    "\n"
    "Exit status: 0 on success, 1 when an input or output fails, 2 on bad usage.\n";

static void PrintUsage(void)
{
    std::printf(USAGE_FORMAT, IMAGE_MAX_SIDE, IMAGE_MAX_PIXELS / 1000000, MAX_FRAME,
                MAX_GIF_FRAMES);
}

static int Fail(const char *format, const char *a, const char *b = "")
{
    std::fprintf(stderr, "%s: ", PROGRAM);
    std::fprintf(stderr, format, a, b);
    std::fputc('\n', stderr);
    return STATUS_FAILED;
}

static int Usage(const std::string &problem)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", PROGRAM,
                 problem.c_str(), PROGRAM);
    return STATUS_USAGE;
}

// The usage problem of a bad option value: what it takes, and what it got.
static int BadValue(const std::string &takes, const char *got)
{
    return Usage(takes + ", not '" + got + "'");
}

// getopt's answer for an option it could not take (its own messages are off).
static int BadOption(int c, char **argv)
{
    if (c == ':')
        return Usage(std::string("option '") + argv[optind - 1] + "' needs a value");
    return Usage(std::string("unrecognized option '") + argv[optind - 1] + "'");
}

// A whole decimal number from low to high; 0 if text is anything else.
static int ParseNumber(const char *text, int low, int high, int *value)
{
    char *end = NULL;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high)
        return 0;
    *value = (int)v;
    return 1;
}

// "A..B" with 1 <= A <= B <= MAX_FRAME.
static int ParseFrameRange(const char *text, int *first, int *last)
{
    const char *dots = std::strstr(text, "..");
    if (!dots)
        return 0;
    std::string a(text, (size_t)(dots - text));
    return ParseNumber(a.c_str(), 1, MAX_FRAME, first) &&
           ParseNumber(dots + 2, 1, MAX_FRAME, last) && *first <= *last;
}

// Refused before any work: no folder for the output, or something there
// that is not a regular file.
static int CheckOutputFolder(const char *path)
{
    std::string why;
    if (!CanWriteOutput(path, &why))
        return Fail("cannot write %s: %s", path, why.c_str());
    return 0;
}

// written: the result of a write begun with errno cleared, so that errno
// tells why it failed, when the system said.
static int WriteOrFail(int written, const char *path)
{
    if (!written)
        return Fail("cannot write %s: %s", path, std::strerror(errno ? errno : EIO));
    return 0;
}

static int WritePictureOrFail(const char *path, const uint8_t *heights)
{
    errno = 0;
    return WriteOrFail(WritePcxFile(path, heights, FRAME_WIDTH, FRAME_HEIGHT), path);
}

static int CommandMake(int argc, char **argv)
{
    if (argc != 1)
        return Usage("make takes one file name: OUT.pcx");
    const char *out = argv[0];
    if (CheckOutputFolder(out))
        return STATUS_FAILED;
    static uint8_t heights[FRAME_WIDTH * FRAME_HEIGHT];
    DrawDefaultHeightMap(heights);
    return WritePictureOrFail(out, heights);
}

static int ConvertImage(const char *in, const char *out, const ConvertOptions *options)
{
    FILE *file = std::fopen(in, "rb");
    if (!file)
        return Fail("cannot read %s: %s", in, std::strerror(errno));
    GreyImage image;
    char why[WHY_SIZE];
    int read = ReadImage(file, IMAGE_MAX_PIXELS, &image, why);
    std::fclose(file);
    if (!read)
        return Fail("cannot convert %s: %s", in, why);
    static uint8_t heights[FRAME_WIDTH * FRAME_HEIGHT];
    int converted = ConvertToHeights(image.grey, image.width, image.height, options, heights);
    FreeGreyImage(&image);
    if (!converted)
        return Fail("cannot convert %s: scaling it failed", in);
    return WritePictureOrFail(out, heights);
}

static int CommandConvert(int argc, char **argv)
{
    enum { OPT_FIT = 256, OPT_FILL, OPT_INVERT, OPT_FLOOR, OPT_CEILING, OPT_BLUR };
    static const option longOptions[] = {{"fit", no_argument, NULL, OPT_FIT},
                                         {"fill", no_argument, NULL, OPT_FILL},
                                         {"invert", no_argument, NULL, OPT_INVERT},
                                         {"floor", required_argument, NULL, OPT_FLOOR},
                                         {"ceiling", required_argument, NULL, OPT_CEILING},
                                         {"blur", required_argument, NULL, OPT_BLUR},
                                         {NULL, 0, NULL, 0}};
    ConvertOptions options;
    DefaultConvertOptions(&options);
    int c;
    while ((c = getopt_long(argc, argv, ":", longOptions, NULL)) != -1) {
        switch (c) {
        case OPT_FIT:
            options.scale = SCALE_FIT;
            break;
        case OPT_FILL:
            options.scale = SCALE_FILL;
            break;
        case OPT_INVERT:
            options.invert = true;
            break;
        case OPT_FLOOR:
            if (!ParseNumber(optarg, 0, 255, &options.floorValue))
                return BadValue("--floor takes a height from 0 to 255", optarg);
            break;
        case OPT_CEILING:
            if (!ParseNumber(optarg, 0, 255, &options.ceilingValue))
                return BadValue("--ceiling takes a height from 0 to 255", optarg);
            break;
        case OPT_BLUR:
            if (!ParseNumber(optarg, 0, 100, &options.blurRadius))
                return BadValue("--blur takes a radius from 0 to 100 pixels", optarg);
            break;
        default:
            return BadOption(c, argv);
        }
    }
    if (argc - optind != 2)
        return Usage("convert takes two file names: IN OUT.pcx");
    if (options.floorValue > options.ceilingValue) {
        std::string floorText = std::to_string(options.floorValue);
        std::string ceilingText = std::to_string(options.ceilingValue);
        std::string problem = "--floor " + floorText + " lies above --ceiling " + ceilingText;
        return Usage(problem);
    }
    const char *out = argv[optind + 1];
    if (CheckOutputFolder(out))
        return STATUS_FAILED;
    return ConvertImage(argv[optind], out, &options);
}

static int ReadPicture(const char *in, uint32_t *heightMap)
{
    FILE *probe = std::fopen(in, "rb");
    if (!probe)
        return Fail("cannot read %s: %s", in, std::strerror(errno));
    std::fclose(probe);
    if (!ReadPcxFile(in, FRAME_WIDTH * FRAME_HEIGHT, heightMap))
        return Fail("cannot read %s: %s", in,
                    "its pixel data ends before 800 x 600 pixels, so the demo would refuse it");
    return 0;
}

static int RunPreview(const char *in, const char *out, int first, int last, int step, bool gif)
{
    static uint32_t heightMap[FRAME_WIDTH * FRAME_HEIGHT];
    static uint32_t pixels[FRAME_WIDTH * FRAME_HEIGHT];  // the border stays black
    if (ReadPicture(in, heightMap))
        return STATUS_FAILED;
    static Preview preview;
    StartPreview(&preview, heightMap);
    if (!gif) {
        RenderPreviewFrame(&preview, first, pixels);
        errno = 0;
        return WriteOrFail(WritePngFile(out, pixels, FRAME_WIDTH, FRAME_HEIGHT), out);
    }
    errno = 0;
    static GifWriter writer;
    int ok = OpenGif(&writer, out, preview.blueRamp, preview.redRamp, GIF_CENTISECONDS);
    for (int k = first; ok && k <= last; k += step) {
        RenderPreviewFrame(&preview, k, pixels);
        ok = AddGifFrame(&writer, pixels);
    }
    return WriteOrFail(CloseGif(&writer, ok), out);
}

static int CommandPreview(int argc, char **argv)
{
    enum { OPT_FRAME = 256, OPT_FRAMES, OPT_STEP };
    static const option longOptions[] = {{"frame", required_argument, NULL, OPT_FRAME},
                                         {"frames", required_argument, NULL, OPT_FRAMES},
                                         {"step", required_argument, NULL, OPT_STEP},
                                         {NULL, 0, NULL, 0}};
    int first = 1, last = 1, step = 1;
    bool gif = false, frameGiven = false, stepGiven = false;
    int c;
    while ((c = getopt_long(argc, argv, ":", longOptions, NULL)) != -1) {
        switch (c) {
        case OPT_FRAME:
            if (!ParseNumber(optarg, 1, MAX_FRAME, &first))
                return BadValue("--frame takes a frame number from 1 to " + MAX_FRAME_TEXT, optarg);
            last = first;
            frameGiven = true;
            break;
        case OPT_FRAMES:
            if (!ParseFrameRange(optarg, &first, &last))
                return BadValue("--frames takes A..B with 1 <= A <= B <= " + MAX_FRAME_TEXT,
                                optarg);
            gif = true;
            break;
        case OPT_STEP:
            if (!ParseNumber(optarg, 1, MAX_FRAME, &step))
                return BadValue("--step takes a number from 1 to " + MAX_FRAME_TEXT, optarg);
            stepGiven = true;
            break;
        default:
            return BadOption(c, argv);
        }
    }
    if (gif && frameGiven)
        return Usage("preview takes --frame or --frames, not both");
    if (stepGiven && !gif)
        return Usage("--step goes with --frames");
    if (gif && (last - first) / step + 1 > MAX_GIF_FRAMES)
        return Usage("--frames " + std::to_string(first) + ".." + std::to_string(last) +
                     " with --step " + std::to_string(step) + " makes " +
                     std::to_string((last - first) / step + 1) + " frames, more than a GIF's " +
                     std::to_string(MAX_GIF_FRAMES));
    if (argc - optind != 2)
        return Usage(gif ? "preview takes two file names: IN.pcx OUT.gif"
                         : "preview takes two file names: IN.pcx OUT.png");
    const char *out = argv[optind + 1];
    if (CheckOutputFolder(out))
        return STATUS_FAILED;
    return RunPreview(argv[optind], out, first, last, step, gif);
}

int main(int argc, char *argv[])
{
    if (argc < 2)
        return Usage("no command given");
    std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        PrintUsage();
        return 0;
    }
    for (int i = 2; i < argc; i++) {
        if (std::strcmp(argv[i], "--") == 0)
            break;
        if (std::strcmp(argv[i], "--help") == 0) {
            PrintUsage();
            return 0;
        }
    }
    // The command's own arguments, with the command in place of the program
    // name, as getopt expects.
    int count = argc - 1;
    char **args = argv + 1;
    opterr = 0;
    if (command == "make")
        return CommandMake(count - 1, args + 1);
    if (command == "convert")
        return CommandConvert(count, args);
    if (command == "preview")
        return CommandPreview(count, args);
    return Usage("unknown command '" + command + "'");
}
