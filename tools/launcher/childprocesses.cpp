// qev-demo's children on Linux (see childprocesses.h): one fork, one exec
// and one wait for all of them, and the stop signal they are handed.
#include "childprocesses.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "launcher.h"
#include "stopsignals.h"

// The most children running at once: the keeper of the show's windows and
// the demo drawing in them.
static const int MOST_CHILDREN = 2;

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

void StartLauncher(void)
{
    ReportChildren();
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
    std::fprintf(stderr, "%s: cannot run %s: %s\n", PROGRAM, argv[0], std::strerror(errno));
    _exit(STATUS_FAILED);
}

// A child's exit status, or 128 + the signal that ended it.
static int ChildStatus(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int ReapChild(pid_t pid)
{
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    int waitErrno = errno;
    ForgetChild(pid);
    errno = waitErrno;
    return waited == pid ? ChildStatus(status) : -1;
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

void EndChild(pid_t pid, int signal)
{
    kill(pid, signal);
    ReapChild(pid);
}

std::string GivenFolder(const PrivateFolder &folder)
{
    return "/proc/self/fd/" + std::to_string(folder.fd);
}

// A child's messages, as the launcher's: a line that opens with the name of
// the program (its path's last part) as the launcher's own failure, and the
// path it was given for the folder (through a descriptor) told as the
// folder's own, shown.
static void PassOnMessages(int from, const std::string &program, const std::string &given,
                           const std::string &shown)
{
    const std::string own = program.substr(program.rfind('/') + 1) + ": ";
    std::string line;
    char buf[4096];
    for (;;) {
        ssize_t n = read(from, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        line.append(buf, (size_t)n);
        size_t end;
        while ((end = line.find('\n')) != std::string::npos) {
            std::string text = line.substr(0, end);
            for (size_t at; !given.empty() && (at = text.find(given)) != std::string::npos;)
                text.replace(at, given.size(), shown);
            if (text.rfind(own, 0) == 0)
                Fail(text.substr(own.size()));
            else if (!text.empty())
                std::fprintf(stderr, "%s\n", text.c_str());
            line.erase(0, end + 1);
        }
    }
    if (!line.empty())
        std::fprintf(stderr, "%s\n", line.c_str());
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
    if (messages) {
        close(pipeEnds[1]);
        if (pid > 0)
            PassOnMessages(pipeEnds[0], args[0], GivenFolder(folder), folder.path);
        close(pipeEnds[0]);
    }
    if (pid < 0 && startErrno == EINTR && g_stopSignal)
        return StopStatus();
    if (pid < 0)
        return Fail("cannot start " + args[0] + ": " + std::strerror(startErrno));
    int status = ReapChild(pid);
    if (status < 0)
        return Fail("lost track of " + args[0] + ": " + std::strerror(errno));
    return status;
}
