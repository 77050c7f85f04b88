// qev-demo's children on Linux (see childprocesses.h): one fork, one exec
// and one wait for all of them, and the stop signal they are handed.
#include "childprocesses.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "launcher.h"
#include "shownname.h"
#include "stopsignals.h"

// The most children running at once: the keeper of the show's windows and
// the demo drawing in them.
static const int MOST_CHILDREN = 2;
// How long a child has to end once it is asked to, or once a stop signal
// has come: a demo hung on a display that says nothing, or that SDL has
// turned the signal into an event it never reads, is killed then.
static const int END_GRACE_MS = 1000;

// The children running, to hand a stop signal on to, and the signal that
// came, to end with once the folder is gone. A handler sees nothing else,
// so these are kept where it can.
static volatile sig_atomic_t g_childPids[MOST_CHILDREN];
static volatile sig_atomic_t g_stopSignal = 0;

static void PassOnStop(int signal)
{
    g_stopSignal = signal;
    for (int i = 0; i < MOST_CHILDREN; i++)
        if (g_childPids[i] > 0)
            kill((pid_t)g_childPids[i], signal);
}

// A child's end interrupts a wait (ppoll) as a stop signal does.
static void NoteChildEnded(int)
{
}

// Children's ends are reported whatever the caller set for SIGCHLD.
void StartLauncher(void)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = NoteChildEnded;
    action.sa_flags = SA_NOCLDSTOP;
    sigemptyset(&action.sa_mask);
    sigaction(SIGCHLD, &action, NULL);
    CatchStopSignals(PassOnStop);
}

int StopStatus(void)
{
    return g_stopSignal ? 128 + g_stopSignal : 0;
}

// A reaped child is no longer handed stop signals.
static void ForgetChild(pid_t pid)
{
    for (int i = 0; i < MOST_CHILDREN; i++)
        if (g_childPids[i] == pid)
            g_childPids[i] = 0;
}

// What a child does before it runs its program: the caller's signal
// dispositions back, and an end when the launcher ends (a SIGKILL included),
// so that no demo is left running with nobody to remove its folder.
static void PrepareChild(pid_t launcher, const sigset_t *saved)
{
    ResetStopSignals();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != launcher)
        _exit(128 + SIGTERM);
    RestoreSignalMask(saved);
}

// The child's pid is recorded before a stop signal can be taken, so that
// the handler ends it.
pid_t ForkChild(void)
{
    sigset_t saved;
    HoldStopSignals(&saved);
    int slot = 0;
    while (slot < MOST_CHILDREN && g_childPids[slot] != 0)
        slot++;
    pid_t launcher = getpid();
    pid_t pid = g_stopSignal || slot == MOST_CHILDREN ? -1 : fork();
    if (pid == 0) {
        PrepareChild(launcher, &saved);
        return 0;
    }
    int forkErrno = g_stopSignal && pid < 0 ? EINTR : slot == MOST_CHILDREN ? EAGAIN : errno;
    if (pid > 0)
        g_childPids[slot] = pid;
    RestoreSignalMask(&saved);
    errno = forkErrno;
    return pid;
}

pid_t StartProgram(const std::vector<std::string> &args, const ProgramStart &start)
{
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (const std::string &a : args)
        argv.push_back((char *)a.c_str());
    argv.push_back(NULL);
    pid_t pid = ForkChild();
    if (pid != 0)
        return pid;
    const int given[3] = {start.input, start.output, start.errors};
    for (int to = 0; to < 3; to++)
        if (given[to] >= 0)
            dup2(given[to], to);
    if (start.folder >= 0 && fchdir(start.folder) != 0)
        _exit(STATUS_FAILED);
    if (start.handed >= 0 && fcntl(start.handed, F_SETFD, 0) != 0)
        _exit(STATUS_FAILED);
    execvp(argv[0], argv.data());
    std::fprintf(stderr, "%s: cannot run %s: %s\n", PROGRAM, ShownName(argv[0]).c_str(),
                 std::strerror(errno));
    _exit(STATUS_FAILED);
}

// A child's exit status, or 128 + the signal that ended it.
static int ChildStatus(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

static long NowMs(void)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// Waits for child pid, at most END_GRACE_MS from the start when asked to
// end (ending), else until it ends or that long after a stop signal; then
// it is killed. The wait sleeps with the signals that end it held back, so
// that none comes between the look and the sleep. Returns waitpid's value.
static pid_t WaitForChild(pid_t pid, bool ending, int *status)
{
    sigset_t saved, children;
    HoldStopSignals(&saved);
    sigemptyset(&children);
    sigaddset(&children, SIGCHLD);
    sigprocmask(SIG_BLOCK, &children, NULL);
    long deadline = ending ? NowMs() + END_GRACE_MS : -1;
    pid_t waited;
    while ((waited = waitpid(pid, status, WNOHANG)) == 0) {
        if (deadline < 0 && g_stopSignal)
            deadline = NowMs() + END_GRACE_MS;
        long left = deadline < 0 ? -1 : deadline - NowMs();
        if (deadline >= 0 && left <= 0) {
            kill(pid, SIGKILL);
            while ((waited = waitpid(pid, status, 0)) < 0 && errno == EINTR) {
            }
            break;
        }
        timespec limit = {left / 1000, left % 1000 * 1000000};
        ppoll(NULL, 0, left < 0 ? NULL : &limit, &saved);
    }
    int waitErrno = errno;
    RestoreSignalMask(&saved);
    errno = waitErrno;
    return waited;
}

// Reaps child pid as WaitForChild waits for it; its status, or -1.
static int Reap(pid_t pid, bool ending)
{
    int status = 0;
    pid_t waited = WaitForChild(pid, ending, &status);
    int waitErrno = errno;
    ForgetChild(pid);
    errno = waitErrno;
    return waited == pid ? ChildStatus(status) : -1;
}

int ReapChild(pid_t pid)
{
    return Reap(pid, false);
}

bool ChildHasEnded(pid_t pid, int *status)
{
    int ended = 0;
    if (waitpid(pid, &ended, WNOHANG) != pid)
        return false;
    ForgetChild(pid);
    *status = ChildStatus(ended);
    return true;
}

int EndChild(pid_t pid, int signal)
{
    kill(pid, signal);
    return Reap(pid, true);
}

std::string GivenFolder(const PrivateFolder &folder)
{
    return "/proc/self/fd/" + std::to_string(folder.fd);
}

// The most of a child's messages that is kept: the tool says one line.
static const size_t MOST_MESSAGE_BYTES = 16384;

// Everything a child says on the pipe from, until it closes it or a stop
// signal comes (then the wait for it is bounded).
static std::string ReadMessages(int from)
{
    std::string said;
    char buf[4096];
    for (;;) {
        ssize_t n = read(from, buf, sizeof buf);
        if (n < 0 && errno == EINTR && !g_stopSignal)
            continue;
        if (n <= 0)
            break;
        said.append(buf, std::min((size_t)n, MOST_MESSAGE_BYTES - said.size()));
    }
    return said;
}

// A child's messages, as the launcher's: the whole of what it said is one
// message, never split where a name it quotes holds a newline. Opened with
// the name of the program (its path's last part), or the launcher's own
// (its failure to start), it is the launcher's own failure, or note when it
// ran; the path it was given for its output in the folder (through a
// descriptor), named where it says it cannot write it, is told as the
// folder's own, shown: a picture's name that holds that path is never
// taken for it. Anything else is passed on as it is.
static void PassOnMessages(const std::string &said, const std::string &program, int status,
                           const std::string &given, const std::string &shown)
{
    std::string text = said;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (text.empty())
        return;
    const std::string tool = program.substr(program.rfind('/') + 1) + ": ";
    const std::string own = std::string(PROGRAM) + ": ";
    size_t opening = text.rfind(tool, 0) == 0  ? tool.size()
                     : text.rfind(own, 0) == 0 ? own.size()
                                               : 0;
    if (!opening) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    std::string message = text.substr(opening);
    const std::string writing = "cannot write " + given;
    if (!given.empty() && message.rfind(writing, 0) == 0)
        message.replace(0, writing.size(), "cannot write " + shown);
    if (status != 0)
        Fail(message);
    else
        std::fprintf(stderr, "%s%s\n", own.c_str(), ShownName(message).c_str());
}

int RunAndWait(const std::vector<std::string> &args, const PrivateFolder &folder, int how)
{
    bool messages = how == GIVEN_FOLDER;
    int pipeEnds[2] = {-1, -1};
    if (messages && pipe2(pipeEnds, O_CLOEXEC) != 0)
        return Fail("cannot start " + args[0] + ": " + std::strerror(errno));
    ProgramStart start = {messages ? -1 : folder.fd, messages ? folder.fd : -1, -1, -1,
                          pipeEnds[1]};
    pid_t pid = StartProgram(args, start);
    int startErrno = errno;
    std::string said;
    if (messages) {
        close(pipeEnds[1]);
        if (pid > 0)
            said = ReadMessages(pipeEnds[0]);
        close(pipeEnds[0]);
    }
    if (pid < 0 && startErrno == EINTR && g_stopSignal)
        return StopStatus();
    if (pid < 0)
        return Fail("cannot start " + args[0] + ": " + std::strerror(startErrno));
    int status = ReapChild(pid);
    if (status < 0)
        return Fail("lost track of " + args[0] + ": " + std::strerror(errno));
    if (messages)
        PassOnMessages(said, args[0], status, GivenFolder(folder) + "/", folder.path + "/");
    return status;
}
