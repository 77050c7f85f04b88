// qev-demo: shows a picture with the demo in one command. The demo reads
// "qev.pcx" from the folder it runs in and takes no arguments, so this puts
// the picture there, in a private temporary folder: the installed default
// picture, a PCX the demo accepts, or any other image converted first by
// qev_heightmap. It runs the demo paced by the display's vsync, waits for
// it, removes the folder on every path, signals included, and ends with the
// demo's status.
//
// C++ rather than a shell script: it decides whether a PCX is one the demo
// accepts with the demo's own reader, and it can hand a signal on to the
// demo and still clean up before it ends the same way.
#include <dirent.h>
#include <getopt.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "heightmap/pcx.h"
#include "render/render.h"
#include "stopsignals.h"

static const char *PROGRAM = "qev-demo";
static const int STATUS_FAILED = 1;
static const int STATUS_USAGE = 2;
static const char *DEMO = "qev_demo_linux";
static const char *TOOL = "qev_heightmap";
static const char *PICTURE = "qev.pcx";
// Where the default picture is, from the folder this program is in: as
// installed, and in the build folder.
static const char *INSTALLED_PICTURE = "/../share/qev/qev.pcx";
static const char *PACE_SETTING = "SDL12COMPAT_SYNC_TO_VBLANK";
// PCX header fields: maker 10, RLE, 8 bits, one plane, lines of the width.
static const uint8_t PCX_MAKER = 10;

static const char *USAGE_TEXT =
    "Usage: qev-demo [OPTION]... [PICTURE]\n"
    "\n"
    "Shows PICTURE with the bump-mapping demo: an 800 x 600 PCX that the demo\n"
    "reads as it is, or any PNG, JPEG, GIF, BMP or PGM image, which is first\n"
    "turned into one by 'qev_heightmap convert'. With no PICTURE it shows the\n"
    "demo's own picture. Close the window to end it.\n"
    "\n"
    "Options of the conversion (see 'qev_heightmap --help'):\n"
    "  --fill, --fit, --blur R, --invert, --floor N, --ceiling N\n"
    "\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "The demo runs in a private temporary folder (under $TMPDIR when it is\n"
    "set), removed when it ends. It moves one step a screen refresh, through\n"
    "SDL12COMPAT_SYNC_TO_VBLANK=1 unless that is set already (0: unpaced).\n"
    "\n"
    "Exit status: the demo's (0 after a normal run, 255 when no window can be\n"
    "opened), 1 when the picture is refused, 2 on bad usage.\n";

// The child being waited for, to hand a stop signal on to; and the signal
// that came, to end with once the folder is gone. A handler sees nothing
// else, so these two are kept where it can.
static volatile sig_atomic_t g_child = 0;
static volatile sig_atomic_t g_stopSignal = 0;

static void PassOnStop(int signal)
{
    g_stopSignal = signal;
    if (g_child > 0)
        kill((pid_t)g_child, signal);
}

static int Fail(const std::string &message)
{
    std::fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
    return STATUS_FAILED;
}

static int Usage(const std::string &problem)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", PROGRAM,
                 problem.c_str(), PROGRAM);
    return STATUS_USAGE;
}

// The folder this program is in, which holds the demo and the tool too.
static std::string OwnFolder(void)
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    path[n] = '\0';
    char *slash = std::strrchr(path, '/');
    if (slash)
        *slash = '\0';
    return path;
}

static bool IsFile(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

static std::string DefaultPicture(const std::string &folder)
{
    std::string installed = folder + INSTALLED_PICTURE;
    return IsFile(installed) ? installed : folder + "/" + PICTURE;
}

// The first PCX_HEADER_SIZE bytes of path, or fewer; their count.
static size_t ReadHead(const char *path, uint8_t *head)
{
    FILE *f = std::fopen(path, "rb");
    size_t n = f ? std::fread(head, 1, PCX_HEADER_SIZE, f) : 0;
    if (f)
        std::fclose(f);
    return n;
}

static unsigned Le16(const uint8_t *p)
{
    return p[0] | (unsigned)p[1] << 8;
}

// Empty when the demo shows this PCX (path, whose first n bytes are h) as it
// is: an 800 x 600 picture of one 8-bit plane, run-length encoded, lines of
// 800 bytes, whose stream holds every pixel. Otherwise what is wrong with it.
static std::string PcxProblem(const char *path, const uint8_t *h, size_t n)
{
    if (n != (size_t)PCX_HEADER_SIZE)
        return "its PCX header ends early";
    unsigned width = Le16(h + 8) - Le16(h + 4) + 1, height = Le16(h + 10) - Le16(h + 6) + 1;
    if (h[2] != 1 || h[3] != 8 || h[65] != 1 || Le16(h + 66) != FRAME_WIDTH ||
        width != FRAME_WIDTH || height != FRAME_HEIGHT)
        return "the demo shows only 800 x 600 run-length encoded PCX pictures of one 8-bit "
               "plane; this one is " +
               std::to_string(width) + " x " + std::to_string(height);
    static uint32_t entries[FRAME_WIDTH * FRAME_HEIGHT];
    if (!ReadPcxFile(path, FRAME_WIDTH * FRAME_HEIGHT, entries))
        return "its pixel data ends before 800 x 600 pixels";
    return "";
}

static int CopyFile(const std::string &from, const std::string &to)
{
    FILE *in = std::fopen(from.c_str(), "rb");
    FILE *out = in ? std::fopen(to.c_str(), "wb") : NULL;
    int ok = out != NULL;
    char buf[65536];
    size_t n;
    while (ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0)
        ok = std::fwrite(buf, 1, n, out) == n;
    if (in && std::ferror(in))
        ok = 0;
    if (out && std::fclose(out) != 0)
        ok = 0;
    if (in)
        std::fclose(in);
    return ok;
}

// Runs argv[0] in folder (when given) and waits for it, handing on any stop
// signal. Returns its exit status, or 128 + the signal that ended it.
static int RunAndWait(const std::vector<std::string> &args, const char *folder)
{
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (const std::string &a : args)
        argv.push_back((char *)a.c_str());
    argv.push_back(NULL);
    sigset_t saved;
    HoldStopSignals(&saved);
    if (g_stopSignal) {
        RestoreSignalMask(&saved);
        return 128 + g_stopSignal;
    }
    pid_t pid = fork();
    if (pid == 0) {
        ResetStopSignals();
        RestoreSignalMask(&saved);
        if (folder && chdir(folder) != 0)
            _exit(126);
        execv(argv[0], argv.data());
        std::fprintf(stderr, "%s: cannot run %s: %s\n", PROGRAM, argv[0], std::strerror(errno));
        _exit(126);
    }
    g_child = pid > 0 ? pid : 0;
    RestoreSignalMask(&saved);
    if (pid < 0)
        return Fail(std::string("cannot start ") + argv[0] + ": " + std::strerror(errno));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    g_child = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

static void RemoveFolder(const std::string &folder)
{
    DIR *d = opendir(folder.c_str());
    while (dirent *e = d ? readdir(d) : NULL) {
        std::string name = e->d_name;
        if (name != "." && name != "..")
            unlink((folder + "/").append(name).c_str());
    }
    if (d)
        closedir(d);
    rmdir(folder.c_str());
}

static std::string MakePrivateFolder(void)
{
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qev-demo-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}

// Puts the picture into the folder as qev.pcx. Returns 0, or the status to
// end with when it is refused.
static int PlacePicture(const std::string &own, const char *picture,
                        const std::vector<std::string> &convertOptions, const std::string &folder)
{
    std::string target = folder + "/" + PICTURE;
    if (!picture) {
        std::string path = DefaultPicture(own);
        return CopyFile(path, target) ? 0 : Fail("cannot read the default picture " + path);
    }
    uint8_t head[PCX_HEADER_SIZE];
    size_t headBytes = ReadHead(picture, head);
    if (headBytes > 0 && head[0] == PCX_MAKER) {
        if (!convertOptions.empty())
            return Usage("conversion options go with an image to convert, not a PCX");
        std::string problem = PcxProblem(picture, head, headBytes);
        if (!problem.empty())
            return Fail(std::string("cannot show ") + picture + ": " + problem);
        return CopyFile(picture, target) ? 0 : Fail(std::string("cannot read ") + picture);
    }
    std::vector<std::string> args = {own + "/" + TOOL, "convert"};
    args.insert(args.end(), convertOptions.begin(), convertOptions.end());
    args.push_back("--");
    args.push_back(picture);
    args.push_back(target);
    int status = RunAndWait(args, NULL);
    return status == 0 ? 0 : status >= 128 ? status : STATUS_FAILED;
}

// Reads the options; convert's go to convertOptions. Returns -1 to go on,
// or the status to end with.
static int ReadOptions(int argc, char **argv, std::vector<std::string> *convertOptions)
{
    enum { OPT_HELP = 256, OPT_VERSION, OPT_CONVERT_FLAG, OPT_CONVERT_VALUE };
    static const option longOptions[] = {{"help", no_argument, NULL, OPT_HELP},
                                         {"version", no_argument, NULL, OPT_VERSION},
                                         {"fit", no_argument, NULL, OPT_CONVERT_FLAG},
                                         {"fill", no_argument, NULL, OPT_CONVERT_FLAG},
                                         {"invert", no_argument, NULL, OPT_CONVERT_FLAG},
                                         {"blur", required_argument, NULL, OPT_CONVERT_VALUE},
                                         {"floor", required_argument, NULL, OPT_CONVERT_VALUE},
                                         {"ceiling", required_argument, NULL, OPT_CONVERT_VALUE},
                                         {NULL, 0, NULL, 0}};
    opterr = 0;
    int c, index = 0;
    while ((c = getopt_long(argc, argv, ":", longOptions, &index)) != -1) {
        switch (c) {
        case OPT_HELP:
            std::fputs(USAGE_TEXT, stdout);
            return 0;
        case OPT_VERSION:
            std::printf("%s %s\n", PROGRAM, QEV_VERSION);
            return 0;
        case OPT_CONVERT_FLAG:
            convertOptions->push_back(std::string("--") + longOptions[index].name);
            break;
        case OPT_CONVERT_VALUE:
            convertOptions->push_back(std::string("--") + longOptions[index].name);
            convertOptions->push_back(optarg);
            break;
        case ':':
            return Usage(std::string("option '") + argv[optind - 1] + "' needs a value");
        default:
            return Usage(std::string("unrecognized option '") + argv[optind - 1] + "'");
        }
    }
    if (argc - optind > 1)
        return Usage("it shows one picture at a time");
    return -1;
}

int main(int argc, char *argv[])
{
    std::vector<std::string> convertOptions;
    int status = ReadOptions(argc, argv, &convertOptions);
    if (status >= 0)
        return status;
    const char *picture = optind < argc ? argv[optind] : NULL;
    std::string own = OwnFolder();
    CatchStopSignals(PassOnStop);
    std::string folder = MakePrivateFolder();
    if (folder.empty())
        return Fail(std::string("cannot make a temporary folder: ") + std::strerror(errno));
    status = PlacePicture(own, picture, convertOptions, folder);
    if (status == 0) {
        setenv(PACE_SETTING, "1", 0);
        status = RunAndWait({own + "/" + DEMO}, folder.c_str());
    }
    RemoveFolder(folder);
    if (g_stopSignal)
        EndBySignal(g_stopSignal);
    return status;
}
