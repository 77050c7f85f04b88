// The picture an XScreenSaver hack shows when none is named (launcher.h's
// HackPicture), chosen as XScreenSaver's own image hacks choose theirs,
// from the user's image settings in ~/.xscreensaver: a random one of the
// folder's, picked by xscreensaver-getimage-file, or the desktop's image,
// put by xscreensaver-getimage into a pixmap of the launcher's and saved in
// the private folder as a BMP for the picture tool.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "childprocesses.h"
#include "displayscale.h"
#include "launcher.h"
#include "xlibrary.h"
#include "xscreensaverfile.h"

// Where Debian's XScreenSaver keeps the tools its image hacks run.
static const char *PICK_FILE = "/usr/libexec/xscreensaver/xscreensaver-getimage-file";
static const char *GET_IMAGE = "/usr/libexec/xscreensaver/xscreensaver-getimage";
static const char *DESKTOP_PICTURE = "desktop.bmp";
// The most of a picked file's name that is read: a path, not a stream.
static const size_t PICKED_MAX_BYTES = 4096;
// How often a wait for a tool looks for a stop signal.
static const int WAIT_POLL_MS = 100;

// Says why the hack shows the demo's own picture. Returns "".
static std::string OwnPictureBecause(const std::string &why)
{
    std::fprintf(stderr, "%s: it shows its own picture: %s\n", PROGRAM, why.c_str());
    return "";
}

// Runs args[0], its standard output read, its standard error the
// launcher's. Returns its status (-1 when it could not start), the output
// in *output, at most `most` bytes of it.
static int RunForOutput(const std::vector<std::string> &args, size_t most, std::string *output)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    ProgramStart start = {-1, -1, -1, ends[1], -1};
    pid_t pid = StartProgram(args, start);
    close(ends[1]);
    output->clear();
    while (pid > 0 && !StopStatus()) {
        pollfd from = {ends[0], POLLIN, 0};
        if (poll(&from, 1, WAIT_POLL_MS) <= 0)
            continue;
        char buf[4096];
        ssize_t n = read(ends[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        output->append(buf, (size_t)n);
        if (output->size() > most)
            break;
    }
    close(ends[0]);
    if (pid < 0)
        return -1;
    if (StopStatus() || output->size() > most) {
        EndChild(pid, SIGTERM);
        return -1;
    }
    return ReapChild(pid);
}

// A random picture of the folder, as xscreensaver-getimage-file picks one
// (it looks through the folder's subfolders too, and passes over small
// pictures). Empty when it picks none, said.
static std::string PickFile(std::string folder)
{
    if (folder.rfind("~/", 0) == 0)
        folder = SettingsFilePath().substr(0, SettingsFilePath().rfind('/')) + folder.substr(1);
    if (folder.find("://") != std::string::npos || folder.rfind("feed:", 0) == 0)
        return OwnPictureBecause("the image folder " + folder +
                                 " is a feed's address; it shows the pictures of a folder only");
    if (access(PICK_FILE, X_OK) != 0)
        return OwnPictureBecause(std::string(PICK_FILE) + " is not installed");
    std::string picked;
    int status = RunForOutput({PICK_FILE, "--absolute", folder}, PICKED_MAX_BYTES, &picked);
    while (!picked.empty() && (picked.back() == '\n' || picked.back() == '\r'))
        picked.pop_back();
    if (StopStatus())
        return "";
    if (status != 0 || picked.empty() || picked.find('\n') != std::string::npos)
        return OwnPictureBecause("xscreensaver-getimage-file picked no picture in " + folder);
    return picked;
}

// The pixel at x, y of an image of the screen's visual, as 8-bit red,
// green and blue.
static void ReadPixel(XImage *image, const Visual *visual, int x, int y, unsigned char rgb[3])
{
    unsigned long pixel = XGetPixel(image, x, y);
    const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
    for (int i = 0; i < 3; i++) {
        unsigned long mask = masks[i];
        if (!mask) {
            rgb[i] = 0;
            continue;
        }
        int shift = 0;
        while (!((mask >> shift) & 1))
            shift++;
        unsigned long top = mask >> shift;
        rgb[i] = (unsigned char)(((pixel & mask) >> shift) * 255 / top);
    }
}

static void PutLittle(std::vector<unsigned char> *bytes, unsigned long value, int count)
{
    for (int i = 0; i < count; i++)
        bytes->push_back((unsigned char)(value >> (8 * i)));
}

// Writes the image as a 24-bit BMP, bottom row first, to out. Returns
// whether every byte went.
static bool WriteBmp(XImage *image, const Visual *visual, int out)
{
    int width = image->width, height = image->height;
    unsigned long row = ((unsigned long)width * 3 + 3) / 4 * 4;
    std::vector<unsigned char> bytes;
    bytes.push_back('B');
    bytes.push_back('M');
    PutLittle(&bytes, 54 + row * (unsigned long)height, 4);
    PutLittle(&bytes, 0, 4);
    PutLittle(&bytes, 54, 4);
    PutLittle(&bytes, 40, 4);
    PutLittle(&bytes, (unsigned long)width, 4);
    PutLittle(&bytes, (unsigned long)height, 4);
    PutLittle(&bytes, 1, 2);
    PutLittle(&bytes, 24, 2);
    // Uncompressed, its size, 72 dots an inch, no palette.
    const unsigned long rest[] = {0, row * (unsigned long)height, 2835, 2835, 0, 0};
    for (unsigned long value : rest)
        PutLittle(&bytes, value, 4);
    bool written = write(out, bytes.data(), bytes.size()) == (ssize_t)bytes.size();
    std::vector<unsigned char> line(row, 0);
    for (int y = height - 1; written && y >= 0; y--) {
        for (int x = 0; x < width; x++) {
            unsigned char rgb[3];
            ReadPixel(image, visual, x, y, rgb);
            line[(size_t)x * 3] = rgb[2];
            line[(size_t)x * 3 + 1] = rgb[1];
            line[(size_t)x * 3 + 2] = rgb[0];
        }
        written = write(out, line.data(), line.size()) == (ssize_t)line.size();
    }
    return written;
}

static std::string WindowId(unsigned long id)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

// In a child of its own, so that a display that goes away ends only the
// child: xscreensaver-getimage puts the desktop's image into a pixmap of
// the screen's size, saved into the folder. Ends with 0 when it is there.
static void GrabInChild(const PrivateFolder &folder)
{
    Display *display = LoadXlib() ? g_openDisplay(NULL) : NULL;
    if (!display)
        _exit(STATUS_FAILED);
    Window root = DefaultRootWindow(display);
    XWindowAttributes screen;
    if (!g_getAttributes(display, root, &screen) || screen.depth < 15 ||
        screen.visual->c_class != TrueColor)
        _exit(STATUS_FAILED);
    unsigned long black = BlackPixelOfScreen(screen.screen);
    // The window tells the tool the size and the visual; it is never mapped.
    Window window = g_createWindow(display, root, 0, 0, (unsigned)screen.width,
                                   (unsigned)screen.height, 0, black, black);
    Pixmap pixmap = g_createPixmap(display, window, (unsigned)screen.width, (unsigned)screen.height,
                                   (unsigned)screen.depth);
    g_sync(display, False);
    ProgramStart start = {-1, -1, -1, -1, -1};
    pid_t tool = StartProgram(
        {GET_IMAGE, "--desktop", "--no-images", "--no-video", WindowId(window), WindowId(pixmap)},
        start);
    if (tool < 0 || ReapChild(tool) != 0)
        _exit(STATUS_FAILED);
    XImage *image = g_getImage(display, pixmap, 0, 0, (unsigned)screen.width,
                               (unsigned)screen.height, AllPlanes, ZPixmap);
    int out =
        image ? openat(folder.fd, DESKTOP_PICTURE, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)
              : -1;
    bool saved = out >= 0 && WriteBmp(image, screen.visual, out);
    _exit(out >= 0 && close(out) == 0 && saved ? 0 : STATUS_FAILED);
}

// The desktop's image, saved in the folder. Empty when it cannot be had, said.
static std::string GrabDesktop(const PrivateFolder &folder)
{
    if (access(GET_IMAGE, X_OK) != 0)
        return OwnPictureBecause(std::string(GET_IMAGE) + " is not installed");
    if (!OnX11())
        return OwnPictureBecause("the desktop's image is grabbed on an X display only");
    pid_t pid = ForkChild();
    if (pid == 0)
        GrabInChild(folder);
    if (pid < 0 || ReapChild(pid) != 0)
        return StopStatus() ? "" : OwnPictureBecause("the desktop's image could not be grabbed");
    return PathInFolder(folder, DESKTOP_PICTURE);
}

std::string HackPicture(const PrivateFolder &folder)
{
    std::string path = SettingsFilePath(), text, why;
    if (ReadSettingsFile(path, &text, &why) < 0)
        return OwnPictureBecause(path + " cannot be read: " + why);
    std::string images = SettingValue(text, "imageDirectory");
    if (SettingIsTrue(SettingValue(text, "chooseRandomImages")) && !images.empty()) {
        std::string picked = PickFile(images);
        if (!picked.empty() || StopStatus())
            return picked;
    }
    if (SettingIsTrue(SettingValue(text, "grabDesktopImages")))
        return GrabDesktop(folder);
    return "";
}
