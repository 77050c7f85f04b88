// qev_heightmap: makes the demo's picture file "qev.pcx" (the default
// picture, or one converted from an image) and previews the demo's frames
// for a picture without a display.
#include <getopt.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convertoptions.h"
#include "defaultpicture.h"
#include "demopicture.h"
#include "heightconvert.h"
#include "heightfile.h"
#include "heightmap/pcx.h"
#include "imageread.h"
#include "inputfile.h"
#include "optionproblem.h"
#include "outfile.h"
#include "preview.h"
#include "readconvert.h"
#include "shownname.h"

static const char *PROGRAM = "qev_heightmap";
static const int STATUS_FAILED = 1;
static const int STATUS_USAGE = 2;
static const int GIF_FPS = 25;
static const int GIF_MAX_FPS = 50;  // a GIF's delay is counted in hundredths
// On a terminal, a preview of more frames than this tells how far it has come.
static const int PROGRESS_FRAMES = 50;
// About 4.6 hours of the demo at 60 frames a second; each frame costs a
// step of the light's path to reach.
static const int MAX_FRAME = 1000000;
static const int MAX_GIF_FRAMES = 10000;
static const std::string MAX_FRAME_TEXT = std::to_string(MAX_FRAME);

// printf format: the limits come from their constants.
static const char *USAGE_FORMAT =
    "Usage: qev_heightmap make OUT.pcx\n"
    "       qev_heightmap convert [OPTION]... IN OUT.pcx|OUT.png\n"
    "       qev_heightmap preview [OPTION]... [--frame K] IN OUT.png|OUT.gif\n"
    "       qev_heightmap preview [OPTION]... --frames A..B [--step N] [--fps F]\n"
    "                             IN OUT.gif|OUT.webp\n"
    "\n"
    "Makes the height map the demo reads from \"qev.pcx\": 800 x 600 pixels whose\n"
    "values are heights. 0 is flat ground, lit red; 1 to 254 is relief, lit blue;\n"
    "255 is drawn black.\n"
    "\n"
    "  make        write the demo's default picture to OUT.pcx\n"
    "  convert     turn a " IMAGE_FORMATS " image\n"
    "              into OUT.pcx: its grey values (laid over black where it\n"
    "              is transparent), scaled to 800 x 600, become the heights, in\n"
    "              the relief band unless --no-band; into OUT.png, the same\n"
    "              heights as a grey picture\n"
    "  preview     render the demo's frames for IN with its own renderer, as\n"
    "              qev-demo shows them: IN is a picture the demo reads as it is\n"
    "              (shown so unless an option other than --band or --no-band\n"
    "              reshapes it), or any image convert reads, converted first as\n"
    "              convert does with the same options\n"
    "The kind of file written follows OUT's name: .pcx, .png, .gif or .webp.\n"
    "\n"
    "Options of convert and preview, applied in this order after scaling:\n"
    "  --fill        cover the frame, cropping what overflows (the default)\n"
    "  --fit         show the whole image, with black bars (height 255) around it\n"
    "  --blur R      soften by averaging over R pixels each way (0..100); the\n"
    "                shading follows slopes, so noisy photos want a few pixels\n"
    "  --invert      height = 255 - grey: dark parts stand out\n"
    "  --no-band     the grey levels are the heights: 0 red ground, 255 black\n"
    "  --band        the relief band, the default (kept for scripts): height =\n"
    "                1 + (253 x height + 127) / 255, into 1..254. The demo draws\n"
    "                height 0 as red ground and 255 black, so a page or a logo\n"
    "                (flat white and black) would show almost nothing; in the\n"
    "                band flat black and white lie inside the lit range, and the\n"
    "                light shows them\n"
    "  --floor N     heights at or below N become 0, flat red ground (0..255)\n"
    "  --ceiling N   heights at or above N become 255, drawn black (0..255);\n"
    "                the floor may not lie above the ceiling\n"
    "With --no-band alone, an 800 x 600 grey image keeps every value as its\n"
    "height.\n"
    "\n"
    "Images convert reads, told by their content, not their name: PNG (any\n"
    "depth; 16-bit samples are scaled to 8), JPEG (grey, colour, or CMYK as\n"
    "browsers show it; turned upright by its EXIF orientation; one at least\n"
    "twice the frame each way decoded at the smallest reduced scale that still\n"
    "fills or fits the frame), GIF (its first image), BMP (uncompressed), PGM\n"
    "(binary or plain, any maxval), PCX (8-bit paletted or 24-bit), WebP\n"
    "(lossy or lossless, not animated), and HEIC and AVIF (8 to 12 bits taken\n"
    "down to 8; the primary image, a grid whole, turned as it says; not\n"
    "sequences). It refuses, with the reason, anything\n"
    "else, anything damaged or cut short, and any image over %d pixels a\n"
    "side or %ld million pixels in all: it never pads what is missing, and it\n"
    "holds at most about 256 MB, besides a progressive JPEG's coefficients (2\n"
    "bytes a sample: up to 384 MB for a colour photo at the limit), a WebP's\n"
    "file, which is read whole, and a HEIC or AVIF (its file, at most 128 MB,\n"
    "and 4 bytes a pixel from libheif besides its decoder's frame).\n"
    "\n"
    "Options of preview:\n"
    "  --frame K       render frame K, counting from 1 (default 1)\n"
    "  --frames A..B   render frames A to B as an animation that loops: a GIF\n"
    "                  (256 colours), or a lossless WebP clip in full colour\n"
    "  --step N        with --frames, keep every Nth frame (default 1)\n"
    "  --fps F         an animation's frames a second, 1 to 50 (default 25)\n"
    "Frames are numbered up to %d, and an animation holds at most %d. On a\n"
    "terminal, a long preview tells how far it has come.\n"
    "\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "IN must be a regular file: a FIFO, a device or a folder is refused at once.\n"
    "Output files are written whole or not at all: to an unnamed temporary file\n"
    "in OUT's folder, named and renamed over OUT once it is whole. An OUT that\n"
    "exists keeps its permission bits (setuid and setgid too), and as root its\n"
    "owner and group; one that is not a regular file (a folder, a device, a\n"
    "FIFO) is refused, so output cannot be piped; so is one with other hard\n"
    "links, which a new file would part, and the input file itself. A link is\n"
    "written through where the system would follow it: not another user's\n"
    "link in a sticky folder anyone may write in (as /tmp), unless that user\n"
    "owns the folder. Ended by any signal, the tool leaves no temporary file\n"
    "and OUT as it was.\n"
    "\n"
    "Exit status: 0 on success, 1 when an input or output fails, 2 on bad usage.\n";

static void PrintUsage(void)
{
    std::printf(USAGE_FORMAT, IMAGE_MAX_SIDE, IMAGE_MAX_PIXELS / 1000000, MAX_FRAME,
                MAX_GIF_FRAMES);
}

// One line: the names in a and b (and anything the system said of them)
// are shown escaped.
static int Fail(const char *format, const char *a, const char *b = "")
{
    std::fprintf(stderr, "%s: ", PROGRAM);
    std::fprintf(stderr, format, ShownName(a).c_str(), ShownName(b).c_str());
    std::fputc('\n', stderr);
    return STATUS_FAILED;
}

static int Usage(const std::string &problem)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", PROGRAM,
                 ShownName(problem).c_str(), PROGRAM);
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
    return Usage(OptionProblem(c, argv));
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

// The kinds of file the tool writes, told by the name's ending.
enum { KIND_OTHER, KIND_PCX, KIND_PNG, KIND_GIF, KIND_WEBP };

static int KindOfName(const char *path)
{
    const char *dot = std::strrchr(path, '.');
    const char *slash = std::strrchr(path, '/');
    if (!dot || (slash && dot < slash))
        return KIND_OTHER;
    if (strcasecmp(dot, ".pcx") == 0)
        return KIND_PCX;
    if (strcasecmp(dot, ".png") == 0)
        return KIND_PNG;
    if (strcasecmp(dot, ".gif") == 0)
        return KIND_GIF;
    if (strcasecmp(dot, ".webp") == 0)
        return KIND_WEBP;
    return KIND_OTHER;
}

// Refused before any work: no folder for the output, something there that
// is not a regular file, or the input itself (in, when given). What the
// check found is in *check, for the write.
static int CheckOutput(const char *path, OutputCheck *check, const char *in = NULL)
{
    std::string why;
    if (!CanWriteOutput(path, check, &why))
        return Fail("cannot write %s: %s", path, why.c_str());
    if (in && IsSameFile(in, path)) {
        DropOutputCheck(check);
        return Fail("cannot write %s: it is the input file, %s", path, in);
    }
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

static int WritePictureOrFail(const char *path, const uint8_t *heights, OutputCheck *check)
{
    errno = 0;
    return WriteOrFail(WritePcxFile(path, heights, FRAME_WIDTH, FRAME_HEIGHT, check), path);
}

static int CommandMake(int argc, char **argv)
{
    if (argc != 1)
        return Usage("make takes one file name: OUT.pcx");
    const char *out = argv[0];
    if (KindOfName(out) != KIND_PCX)
        return Usage(std::string("make writes a PCX picture, so OUT must end in .pcx, not '") +
                     out + "'");
    OutputCheck check;
    if (CheckOutput(out, &check))
        return STATUS_FAILED;
    static uint8_t heights[FRAME_WIDTH * FRAME_HEIGHT];
    DrawDefaultHeightMap(heights);
    return WritePictureOrFail(out, heights, &check);
}

// The input file in, open; NULL once its refusal is said.
static FILE *OpenInput(const char *in)
{
    std::string why;
    FILE *file = OpenInputFile(in, &why);
    if (!file)
        Fail("cannot read %s: %s", in, why.c_str());
    return file;
}

// The heights of the image in file, converted with options (ReadAndConvert);
// in names it, doing what is being done. Returns 0, or the status to end
// with, its reason said.
static int ConvertImage(FILE *file, const char *in, const ConvertOptions *options, uint8_t *heights,
                        const char *doing)
{
    char why[WHY_SIZE];
    if (!ReadAndConvert(file, options, heights, why))
        return Fail("%s: %s", (std::string("cannot ") + doing + " " + in).c_str(), why);
    return 0;
}

// Every option of both commands, so that preview takes convert's as well:
// the conversion's (convertoptions.h), then preview's own.
enum { OPT_FRAME = CONVERT_OPTIONS_END, OPT_FRAMES, OPT_STEP, OPT_FPS };
static const option PREVIEW_OPTIONS[] = {{"frame", required_argument, NULL, OPT_FRAME},
                                         {"frames", required_argument, NULL, OPT_FRAMES},
                                         {"step", required_argument, NULL, OPT_STEP},
                                         {"fps", required_argument, NULL, OPT_FPS},
                                         {NULL, 0, NULL, 0}};
static const std::vector<option> OPTIONS = ConvertLongOptions(PREVIEW_OPTIONS);

// The long name of option c.
static const char *OptionName(int c)
{
    const option *o = OPTIONS.data();
    while (o->name && o->val != c)
        o++;
    return o->name ? o->name : "?";
}

// Option c of the conversion taken into options (TakeConvertOption):
// returns 0, the usage status for a bad value, or -1 when c is not one of
// the conversion's.
static int TakeOption(int c, const char *value, ConvertOptions *options, bool *shaping)
{
    std::string problem;
    int taken = TakeConvertOption(c, value, options, shaping, &problem);
    return taken == 1 ? 0 : taken == 0 ? Usage(problem) : -1;
}

// The conversion's options, once all are read: 0 or the usage status.
static int CheckOptions(const ConvertOptions *options)
{
    std::string problem;
    return CheckConvertOptions(options, &problem) ? 0 : Usage(problem);
}

static int CommandConvert(int argc, char **argv)
{
    ConvertOptions options;
    DefaultConvertOptions(&options);
    bool shaping = false;
    int c;
    while ((c = getopt_long(argc, argv, ":", OPTIONS.data(), NULL)) != -1) {
        int status = TakeOption(c, optarg, &options, &shaping);
        if (status > 0)
            return status;
        if (status < 0 && c >= OPT_FRAME)
            return Usage(std::string("--") + OptionName(c) + " is an option of preview");
        if (status < 0)
            return BadOption(c, argv);
    }
    if (argc - optind != 2)
        return Usage("convert takes two file names: IN OUT.pcx");
    const char *in = argv[optind], *out = argv[optind + 1];
    int kind = KindOfName(out);
    if (kind != KIND_PCX && kind != KIND_PNG)
        return Usage(std::string("convert writes a height map, so OUT must end in .pcx (or .png "
                                 "for a picture of it), not '") +
                     out + "'");
    if (int status = CheckOptions(&options))
        return status;
    OutputCheck check;
    if (CheckOutput(out, &check, in))
        return STATUS_FAILED;
    static uint8_t heights[FRAME_WIDTH * FRAME_HEIGHT];
    FILE *file = OpenInput(in);
    int status = file ? ConvertImage(file, in, &options, heights, "convert") : STATUS_FAILED;
    if (file)
        std::fclose(file);
    if (status) {
        DropOutputCheck(&check);
        return status;
    }
    if (kind == KIND_PNG) {
        errno = 0;
        return WriteOrFail(WriteHeightsPngFile(out, heights, FRAME_WIDTH, FRAME_HEIGHT, &check),
                           out);
    }
    return WritePictureOrFail(out, heights, &check);
}

// The height map of in: a picture the demo reads as it is, read as the demo
// reads it unless options reshape it (as qev-demo does); any other image
// converted as convert does with the same options.
static int ReadPicture(const char *in, const ConvertOptions *options, bool shaping,
                       uint32_t *heightMap)
{
    FILE *file = OpenInput(in);
    if (!file)
        return STATUS_FAILED;
    long dataEnd = 0;
    if (ShownAsItIs(file, shaping, heightMap, &dataEnd)) {
        std::fclose(file);
        return 0;
    }
    static uint8_t heights[FRAME_WIDTH * FRAME_HEIGHT];
    int status = ConvertImage(file, in, options, heights, "preview");
    std::fclose(file);
    if (status)
        return status;
    for (int i = 0; i < FRAME_WIDTH * FRAME_HEIGHT; i++)
        heightMap[i] = heights[i] * GREY_WORD;
    return 0;
}

// On a terminal, how far a long preview has come, on one line rewritten in
// place; cleared at the end. errno stays as the writing left it, for the
// message of a write that failed (isatty sets it where there is none).
static void ShowProgress(int done, int total)
{
    int writing = errno;
    static const bool terminal = isatty(2);
    if (terminal && total > PROGRESS_FRAMES && (done == total || done % 10 == 0)) {
        if (done < total)
            std::fprintf(stderr, "\r%s: frame %d of %d", PROGRAM, done, total);
        else
            std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
    }
    errno = writing;
}

// What to render: frames first to last, every step-th, into a PNG, a GIF or
// a WebP clip (kind).
struct PreviewFrames {
    int first, last, step;
    int kind;
    int fps;
};

static int RunPreview(const char *in, const char *out, const ConvertOptions *options, bool shaping,
                      const PreviewFrames &frames)
{
    static uint32_t heightMap[FRAME_WIDTH * FRAME_HEIGHT];
    static uint32_t pixels[FRAME_WIDTH * FRAME_HEIGHT];  // the border stays black
    const int first = frames.first, last = frames.last, step = frames.step, fps = frames.fps;
    if (ReadPicture(in, options, shaping, heightMap))
        return STATUS_FAILED;
    static DemoFrames demo;
    StartDemoFrames(&demo, heightMap, false);
    if (frames.kind == KIND_PNG) {
        DrawPreviewFrame(&demo, first, pixels);
        errno = 0;
        return WriteOrFail(WritePngFile(out, pixels, FRAME_WIDTH, FRAME_HEIGHT), out);
    }
    errno = 0;
    // A clip shows each frame as long as the GIF does, in its hundredths.
    const int centiseconds = (100 + fps / 2) / fps;
    const bool gif = frames.kind == KIND_GIF;
    static GifWriter writer;
    static WebpClipWriter clip;
    int ok = gif ? OpenGif(&writer, out, demo.tables.blueRamp, demo.tables.redRamp, centiseconds)
                 : OpenWebpClip(&clip, out, 10 * centiseconds);
    int total = (last - first) / step + 1, done = 0;
    for (int k = first; ok && k <= last; k += step) {
        DrawPreviewFrame(&demo, k, pixels);
        ok = gif ? AddGifFrame(&writer, pixels) : AddWebpFrame(&clip, pixels);
        ShowProgress(++done, total);
    }
    if (done < total)
        ShowProgress(total, total);
    return WriteOrFail(gif ? CloseGif(&writer, ok) : CloseWebpClip(&clip, ok), out);
}

static int CommandPreview(int argc, char **argv)
{
    ConvertOptions options;
    DefaultConvertOptions(&options);
    bool shaping = false;
    int first = 1, last = 1, step = 1, fps = GIF_FPS;
    bool frames = false, frameGiven = false, stepGiven = false, fpsGiven = false;
    int c;
    while ((c = getopt_long(argc, argv, ":", OPTIONS.data(), NULL)) != -1) {
        int status = TakeOption(c, optarg, &options, &shaping);
        if (status > 0)
            return status;
        if (status == 0)
            continue;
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
            frames = true;
            break;
        case OPT_STEP:
            if (!ParseNumber(optarg, 1, MAX_FRAME, &step))
                return BadValue("--step takes a number from 1 to " + MAX_FRAME_TEXT, optarg);
            stepGiven = true;
            break;
        case OPT_FPS:
            if (!ParseNumber(optarg, 1, GIF_MAX_FPS, &fps))
                return BadValue(
                    "--fps takes frames a second from 1 to " + std::to_string(GIF_MAX_FPS), optarg);
            fpsGiven = true;
            break;
        default:
            return BadOption(c, argv);
        }
    }
    if (int status = CheckOptions(&options))
        return status;
    if (frames && frameGiven)
        return Usage("preview takes --frame or --frames, not both");
    if (stepGiven && !frames)
        return Usage("--step goes with --frames");
    if (frames && (last - first) / step + 1 > MAX_GIF_FRAMES)
        return Usage("--frames " + std::to_string(first) + ".." + std::to_string(last) +
                     " with --step " + std::to_string(step) + " makes " +
                     std::to_string((last - first) / step + 1) + " frames, more than a GIF's " +
                     std::to_string(MAX_GIF_FRAMES));
    if (argc - optind != 2)
        return Usage(frames ? "preview takes two file names: IN OUT.gif or IN OUT.webp"
                            : "preview takes two file names: IN OUT.png");
    const char *out = argv[optind + 1];
    int kind = KindOfName(out);
    if (kind != KIND_PNG && kind != KIND_GIF && kind != KIND_WEBP)
        return Usage(
            std::string("preview writes frames, so OUT must end in .png, .gif or .webp, not '") +
            out + "'");
    if (kind == KIND_PNG && frames)
        return Usage("--frames makes an animation, so OUT must end in .gif or .webp, not '" +
                     std::string(out) + "'");
    if (kind == KIND_PNG && fpsGiven)
        return Usage("--fps goes with a GIF or a WebP clip");
    // The preview's writers open the file by its name: what is there is
    // checked again then.
    OutputCheck check;
    if (CheckOutput(out, &check, argv[optind]))
        return STATUS_FAILED;
    DropOutputCheck(&check);
    PreviewFrames which = {first, last, step, kind, fps};
    return RunPreview(argv[optind], out, &options, shaping, which);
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
    if (command == "--version") {
        std::printf("%s %s\n", PROGRAM, QEV_VERSION);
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
