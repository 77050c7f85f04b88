// The demo shown on Linux (launcher.h's RunDemo): in its own window, or in
// one that a child of the launcher's, the keeper, makes and keeps
// (showwindow.h): a full-screen window, or a child of a host's.
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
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
#include "pacersettings.h"
#include "render/render.h"
#include "showwindow.h"
#include "stopsignals.h"
#include "windowname.h"

static const char *WINDOW_CLASS_SETTING = "SDL_VIDEO_X11_WMCLASS";
static const char *WINDOW_ID_SETTING = "SDL_WINDOWID";
// A hack that kept the screensaver from starting would deactivate its own host.
static const char *ALLOW_SCREENSAVER_SETTING = "SDL_VIDEO_ALLOW_SCREENSAVER";
// How often the launcher looks whether the demo has ended while it waits
// for the keeper's word.
static const int SHOW_POLL_MS = 100;
// How long the keeper's word may come after the demo failed: the host's
// window gone fails the demo's next drawing as it tells the keeper.
static const int LATE_WORD_MS = 500;
// What Xlib says of a request the server refused: a line that opens it, and
// lines indented under it.
static const char *X_ERROR_OPENING = "X Error of failed request:";
static const char *X_ERROR_DETAIL = "  ";

// Starts the keeper of the show's windows, which hands back the id of the
// window the demo draws in, then a byte for each new size of it, and one,
// how the show ended, when it does, keeping its windows until it is ended
// itself: the demo goes first.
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
        // It outlives the demo, which draws in its windows: ended by the
        // launcher alone, once the demo is gone.
        IgnoreStopSignals();
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(ends[0]);
        std::string problem;
        unsigned long made = OpenShowWindows(request, &problem);
        // No window: 0, then why, for the launcher to say.
        if (write(ends[1], &made, sizeof made) != (ssize_t)sizeof made || !made) {
            ssize_t said = write(ends[1], problem.data(), problem.size());
            _exit(said < 0 ? STATUS_FAILED : STATUS_NO_WINDOW);
        }
        char how;
        do {
            how = (char)WatchShowWindows();
            if (write(ends[1], &how, 1) != 1)
                _exit(STATUS_FAILED);
        } while (how == SHOW_REFITTED);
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

// The demo's messages in a show, passed on a line at a time as they come,
// but Xlib's reports of refused requests, held until the show's end tells
// whether they are news: the windows it drew in gone under it (its host's
// closed, a stop signal) fail its last drawings, which is no fault.
struct DemoMessages {
    int from;          // the pipe from its standard error; -1 once it is closed
    std::string line;  // a line begun
    std::string held;  // Xlib's reports
    bool holding;      // the lines coming belong to one of them
};

static void PassOnLine(DemoMessages *messages, const std::string &line)
{
    if (line.rfind(X_ERROR_OPENING, 0) == 0)
        messages->holding = true;
    else if (line.rfind(X_ERROR_DETAIL, 0) != 0)
        messages->holding = false;
    if (messages->holding)
        messages->held += line + "\n";
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

// Reads what the demo has said, without waiting for more.
static void ReadDemoMessages(DemoMessages *messages)
{
    char buf[4096];
    ssize_t n;
    while (messages->from >= 0 && (n = read(messages->from, buf, sizeof buf)) != 0) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN)
                return;
            break;
        }
        messages->line.append(buf, (size_t)n);
        size_t end;
        while ((end = messages->line.find('\n')) != std::string::npos) {
            PassOnLine(messages, messages->line.substr(0, end));
            messages->line.erase(0, end + 1);
        }
    }
    if (messages->from >= 0)
        close(messages->from);
    messages->from = -1;
}

// The rest, once the demo has ended: the reports held said unless the show
// ended under it.
static void EndDemoMessages(DemoMessages *messages, bool showEnded)
{
    ReadDemoMessages(messages);
    if (!messages->line.empty())
        PassOnLine(messages, messages->line);
    if (!showEnded)
        std::fputs(messages->held.c_str(), stderr);
}

// Waits up to ms for the keeper's word, or for what the demo says.
static bool WordWithin(int from, DemoMessages *messages, int ms)
{
    pollfd waiting[2] = {{from, POLLIN, 0}, {messages->from, POLLIN, 0}};
    if (poll(waiting, messages->from >= 0 ? 2 : 1, ms) <= 0)
        return false;
    if (waiting[1].revents)
        ReadDemoMessages(messages);
    return waiting[0].revents != 0;
}

// Starts the demo, drawing in the window SDL_WINDOWID names, its messages
// through the launcher. Returns its pid; -1 with *status, said, when it
// cannot start.
static pid_t StartShownDemo(const std::string &own, const PrivateFolder &folder,
                            DemoMessages *messages, int *status)
{
    std::string demo = own + "/" + DEMO;
    int errorEnds[2] = {-1, -1};
    if (pipe2(errorEnds, O_CLOEXEC) == 0)
        fcntl(errorEnds[0], F_SETFL, O_NONBLOCK);
    *messages = {errorEnds[0], "", "", false};
    ProgramStart start = {folder.fd, -1, -1, -1, errorEnds[1]};
    pid_t pid = StartProgram({demo}, start);
    int startErrno = errno;
    if (errorEnds[1] >= 0)
        close(errorEnds[1]);
    if (pid < 0)
        *status = StopStatus() ? StopStatus()
                               : Fail("cannot start " + demo + ": " + std::strerror(startErrno));
    return pid;
}

// Why the show was lost when the keeper ended without its word: the display
// gone (it ends so), or the keeper itself ended by something else.
static int SayShowLost(pid_t keeper)
{
    int status = ReapChild(keeper);
    if (status == SHOW_LOST)
        return Fail("the X display went away", STATUS_NO_WINDOW);
    std::string how = status > 128 ? "by signal " + std::to_string(status - 128) + " (" +
                                         strsignal(status - 128) + ")"
                                   : "with status " + std::to_string(status);
    return Fail("the window it was shown in is gone: the process that kept it ended " + how,
                STATUS_NO_WINDOW);
}

// The demo drawn into a window the keeper made: its own full-screen one,
// or a child of the host's. Whichever of the two ends first ends the other,
// the demo before the windows it draws in; a child given a new size gets a
// new demo, which fits its frame to it. Returns the demo's status when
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
    DemoMessages messages;
    int demoStatus = -1;
    pid_t pid = StartShownDemo(own, folder, &messages, &demoStatus);
    char how = SHOW_LOST;
    bool showEnded = false;
    while (demoStatus < 0 && !showEnded && !StopStatus()) {
        if (ChildHasEnded(pid, &demoStatus))
            break;
        if (!WordWithin(from, &messages, SHOW_POLL_MS))
            continue;
        if (read(from, &how, 1) != 1)
            how = SHOW_LOST;
        showEnded = how != SHOW_REFITTED;
        if (!showEnded) {
            EndChild(pid, SIGTERM);
            EndDemoMessages(&messages, false);
            pid = StartShownDemo(own, folder, &messages, &demoStatus);
        }
    }
    if (pid > 0 && demoStatus > 0 && !showEnded && !StopStatus() &&
        WordWithin(from, &messages, LATE_WORD_MS)) {
        if (read(from, &how, 1) != 1)
            how = SHOW_LOST;
        showEnded = how != SHOW_REFITTED;
    }
    bool keeperGone = showEnded && how == SHOW_LOST;
    if (demoStatus < 0 && pid > 0)
        EndChild(pid, SIGTERM);
    EndDemoMessages(&messages, showEnded || StopStatus());
    int lost = keeperGone ? SayShowLost(keeper) : (EndChild(keeper, SIGKILL), 0);
    close(from);
    unsetenv(WINDOW_ID_SETTING);
    if (int stopped = StopStatus())
        return stopped;
    if (lost)
        return lost;
    if (showEnded)
        return 0;  // whatever the demo's last drawings in the windows gone did
    if (demoStatus == STATUS_NO_WINDOW)
        return Fail(WhyNoWindow(), demoStatus);
    return demoStatus;
}

int RunDemo(const std::string &own, const PrivateFolder &folder, const LauncherOptions &options)
{
    setenv(PACE_SETTING, "1", 0);
    PresentAtLeastCost(own);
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
