// qev-demo --add-to-xscreensaver: the hack added to the user's
// ~/.xscreensaver, the file as it was kept beside it, and the way to pick it.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "launcher.h"
#include "outfile.h"
#include "xscreensaverfile.h"

static const char *HACK_OPTIONS = " --root";
// Where XScreenSaver looks for hacks first; the package links the launcher there.
static const char *HACK_LINK = "/usr/libexec/xscreensaver/qev-demo";
static const char *BACKUP_SUFFIX = ".before-qev-demo";
// A file begun for a user who has none, showing the hack alone: XScreenSaver
// adds its own settings and hacks after it as it reads it.
static const char *NEW_FILE =
    "# XScreenSaver's settings, begun by qev-demo --add-to-xscreensaver;\n"
    "# xscreensaver-settings keeps the rest.\n"
    "mode:\tone\n"
    "selected:\t0\n";

// The real path of a file, or empty.
static std::string RealPath(const std::string &path)
{
    char real[PATH_MAX];
    return realpath(path.c_str(), real) ? std::string(real) : std::string();
}

// The program qev-demo found on the path, or empty.
static std::string OnPath(void)
{
    const char *path = std::getenv("PATH");
    std::string folders = path ? path : "";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        std::string folder = folders.substr(start, end == std::string::npos ? end : end - start);
        std::string program = (folder.empty() ? "." : folder) + "/" + PROGRAM;
        if (access(program.c_str(), X_OK) == 0)
            return program;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return "";
}

// text quoted for the shell XScreenSaver runs a hack's line with, where it
// needs it.
static std::string ShellWord(const std::string &text)
{
    if (text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                               "/._+-") == std::string::npos)
        return text;
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The entry's command: qev-demo by name where that is this launcher (the
// package's, found by XScreenSaver), else this launcher's own path. Empty,
// with *why set, for a path the settings file cannot hold.
static std::string HackCommand(std::string *why)
{
    std::string self = RealPath("/proc/self/exe");
    if (self.empty()) {
        *why = "it cannot tell where it is (/proc/self/exe cannot be read)";
        return "";
    }
    std::string found = OnPath();
    if (RealPath(HACK_LINK) == self || (!found.empty() && RealPath(found) == self))
        return PROGRAM + std::string(HACK_OPTIONS);
    if (self.find_first_of("\\\n\r") != std::string::npos) {
        *why = "its path, " + self + ", holds a backslash or a line end, which the file cannot";
        return "";
    }
    return ShellWord(self) + HACK_OPTIONS;
}

// Writes text as the file at path, whole or not at all. Returns 0, or the
// status to end with, said.
static int WriteWhole(const std::string &path, const std::string &text)
{
    std::string why;
    OutputCheck check;
    OutputFile out;
    if (!CanWriteOutput(path.c_str(), &check, &why))
        return Fail("cannot write " + path + ": " + why);
    if (!OpenOutputFile(path.c_str(), &out, &check))
        return Fail("cannot write " + path + ": " + std::strerror(errno));
    bool written = std::fwrite(text.data(), 1, text.size(), out.file) == text.size();
    if (!FinishOutputFile(&out, written))
        return Fail("cannot write " + path + ": " + std::strerror(errno ? errno : EIO));
    return 0;
}

static std::string HowToShow(int number)
{
    return "To show it, pick qev-demo in xscreensaver-settings (with the mode \"Only one screen\n"
           "saver\"), or run: xscreensaver-command -select " +
           std::to_string(number) +
           "\n"
           "It shows the pictures that xscreensaver-settings' \"Choose random images\"\n"
           "folder (imageDirectory) holds, or with \"Grab desktop images\" the desktop;\n"
           "with neither, the demo's own picture.\n";
}

int AddToXScreenSaver(void)
{
    if (geteuid() == 0)
        return Fail("XScreenSaver runs no hacks as root: add it as the user whose screen it "
                    "blanks");
    std::string path = SettingsFilePath(), text, why;
    int read = ReadSettingsFile(path, &text, &why);
    if (read < 0)
        return Fail("cannot read " + path + ": " + why);
    std::string command = HackCommand(&why);
    if (command.empty())
        return Fail("cannot add itself to " + path + ": " + why);
    std::string edited;
    int number = 0;
    if (AddHackEntry(read ? text : NEW_FILE, command, &edited, &number) == ENTRY_THERE)
        return Tell(std::string(PROGRAM) + " is in the programs list of " + path +
                    " already, as its entry " + std::to_string(number) + ".\n" + HowToShow(number));
    std::string backup = path + BACKUP_SUFFIX;
    if (read)
        if (int status = WriteWhole(backup, text))
            return status;
    if (int status = WriteWhole(path, edited))
        return status;
    if (!read)
        return Tell("Began " + path + " with \"" + command +
                    "\" as the one hack XScreenSaver shows (its entry 1).\n" + HowToShow(number));
    return Tell("Added \"" + command + "\" to the programs list of " + path + ", as its entry " +
                std::to_string(number) + " (the file as it was is kept as " + backup + ").\n" +
                HowToShow(number));
}
