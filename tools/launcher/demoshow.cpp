// The demo shown on Linux (launcher.h's RunDemo): in its own window, or in
// one that a child of the launcher's, the keeper, makes and keeps
// (showwindow.h): a full-screen window, or a child of a host's.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "childprocesses.h"
#include "displayscale.h"
#include "launcher.h"
#include "launchersystem.h"
#include "render/render.h"
#include "showwindow.h"
#include "windowname.h"

static const char *PACE_SETTING = "SDL12COMPAT_SYNC_TO_VBLANK";
static const char *WINDOW_CLASS_SETTING = "SDL_VIDEO_X11_WMCLASS";
static const char *WINDOW_ID_SETTING = "SDL_WINDOWID";
// A hack that kept the screensaver from starting would deactivate its own host.
static const char *ALLOW_SCREENSAVER_SETTING = "SDL_VIDEO_ALLOW_SCREENSAVER";
// How often the launcher looks whether the demo has ended while it waits
// for the keeper's word.
static const int SHOW_POLL_MS = 100;

// Starts the keeper of the show's windows, which hands back the id of the
// window the demo draws in, then one byte, how the show ended, when it
// does, keeping its windows until it is ended itself: the demo goes first.
// Returns its pid and the pipe it speaks through, or -1 with the status to
// end with in *status, said.
static pid_t StartKeeper(const ShowRequest &request, unsigned long *demoWindow, int *from,
                         int *status)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        *status = Fail(std::string("cannot make its window: ") + std::strerror(errno));
        return -1;
    }
    pid_t pid = ForkChild();
    if (pid == 0) {
        close(ends[0]);
        std::string problem;
        unsigned long made = OpenShowWindows(request, &problem);
        // No window: 0, then why, for the launcher to say.
        if (write(ends[1], &made, sizeof made) != (ssize_t)sizeof made || !made) {
            ssize_t said = write(ends[1], problem.data(), problem.size());
            _exit(said < 0 ? STATUS_FAILED : STATUS_NO_WINDOW);
        }
        char how = (char)WatchShowWindows();
        if (write(ends[1], &how, 1) != 1)
            _exit(STATUS_FAILED);
        for (;;)
            pause();
    }
    int forkErrno = errno;
    close(ends[1]);
    *demoWindow = 0;
    ssize_t n = -1;
    while (pid > 0 && (n = read(ends[0], demoWindow, sizeof *demoWindow)) < 0 && errno == EINTR &&
           !StopStatus()) {
    }
    if (pid > 0 && n == (ssize_t)sizeof *demoWindow && *demoWindow) {
        *from = ends[0];
        return pid;
    }
    std::string problem;
    char text[256];
    for (ssize_t got = 0; pid > 0 && n == (ssize_t)sizeof *demoWindow &&
                          (got = read(ends[0], text, sizeof text)) > 0;)
        problem.append(text, (size_t)got);
    close(ends[0]);
    if (pid < 0) {
        *status = StopStatus()
                      ? StopStatus()
                      : Fail(std::string("cannot make its window: ") + std::strerror(forkErrno));
        return -1;
    }
    EndChild(pid, SIGKILL);
    *status = StopStatus() ? StopStatus()
                           : Fail("cannot show the demo: " +
                                      (problem.empty() ? "no window could be made" : problem),
                                  STATUS_NO_WINDOW);
    return -1;
}

// The demo drawn into a window the keeper made: its own full-screen one,
// or a child of the host's. Whichever of the two ends first ends the other,
// the demo before the windows it draws in. Returns the demo's status when
// it ended first, else 0 for a show the user or its host ended.
static int RunShown(const std::string &own, const PrivateFolder &folder,
                    const LauncherOptions &options)
{
    std::string title = WindowTitle(options.picture);
    ShowRequest request = {options.show == SHOWN_FULL_SCREEN, options.hostWindow,
                           LibraryScalesWindows(), title.c_str()};
    if (!request.scaling)
        std::fprintf(stderr,
                     "%s: the demo runs on the classic SDL 1.2 library, which cannot scale its "
                     "frame: it is shown at %d x %d, centred\n",
                     PROGRAM, FRAME_WIDTH, FRAME_HEIGHT);
    ScaleToHandedWindow();
    if (options.show == SHOWN_HOSTED)
        setenv(ALLOW_SCREENSAVER_SETTING, "1", 1);
    unsigned long demoWindow = 0;
    int status = 0, from = -1;
    pid_t keeper = StartKeeper(request, &demoWindow, &from, &status);
    if (keeper < 0)
        return status;
    setenv(WINDOW_ID_SETTING, std::to_string(demoWindow).c_str(), 1);
    std::string demo = own + "/" + DEMO;
    ProgramStart start = {folder.fd, -1, -1, -1, -1};
    pid_t pid = StartProgram({demo}, start);
    int demoStatus = -1;
    char how = SHOW_LOST;
    bool showEnded = false;
    if (pid < 0)
        demoStatus = StopStatus() ? StopStatus()
                                  : Fail("cannot start " + demo + ": " + std::strerror(errno));
    while (demoStatus < 0 && !showEnded && !StopStatus()) {
        if (ChildHasEnded(pid, &demoStatus))
            break;
        pollfd word = {from, POLLIN, 0};
        if (poll(&word, 1, SHOW_POLL_MS) > 0)
            showEnded = true;
    }
    if (showEnded && read(from, &how, 1) != 1)
        how = SHOW_LOST;
    if (demoStatus < 0 && pid > 0)
        EndChild(pid, SIGTERM);
    EndChild(keeper, SIGTERM);
    close(from);
    unsetenv(WINDOW_ID_SETTING);
    if (int stopped = StopStatus())
        return stopped;
    if (demoStatus == STATUS_NO_WINDOW)
        return Fail(WhyNoWindow(), demoStatus);
    if (demoStatus >= 0)
        return demoStatus;
    if (how != SHOW_ENDED)
        return Fail("the X display went away", STATUS_NO_WINDOW);
    return 0;
}

int RunDemo(const std::string &own, const PrivateFolder &folder, const LauncherOptions &options)
{
    setenv(PACE_SETTING, "1", 0);
    // The window's class, which pairs it with the desktop entry and its icon.
    setenv(WINDOW_CLASS_SETTING, PROGRAM, 1);
    if (options.show != SHOWN_IN_WINDOW)
        return RunShown(own, folder, options);
    std::string demo = own + "/" + DEMO;
    ProgramStart start = {folder.fd, -1, -1, -1, -1};
    pid_t pid = StartProgram({demo}, start);
    if (pid < 0)
        return StopStatus() ? StopStatus()
                            : Fail("cannot start " + demo + ": " + std::strerror(errno));
    // The demo names nothing: its window is named from outside, by a child
    // that finds it.
    pid_t namer = OnX11() ? ForkChild() : -1;
    if (namer == 0)
        NameDemoWindow(pid, WindowTitle(options.picture));
    int status = ReapChild(pid);
    int waitErrno = errno;
    if (namer > 0)
        EndChild(namer, SIGTERM);
    if (status < 0)
        return Fail("lost track of " + demo + ": " + std::strerror(waitErrno));
    if (status == STATUS_NO_WINDOW)
        Fail(WhyNoWindow(), status);
    return status;
}
