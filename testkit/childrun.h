// The one way the tests run a program as a child process: its path and
// arguments, changes to its environment, the folder it works in and a time
// limit, with what it writes to stdout and stderr kept, and its exit status
// and peak memory.
//
//   ChildCommand command;
//   command.program = QEV_TOOL_PATH;              // a path: PATH is not searched
//   command.args = {"convert", "in.png", "out.pcx"};
//   command.environment = {"SDL_VIDEODRIVER=dummy", "-DISPLAY"};
//   command.folder = dir;                          // empty: the caller's folder
//   command.seconds = 30;                          // then it is killed
//   ChildResult run = RunChild(command);           // run.status, run.output, ...
//
// environment: in order, over the caller's own: NAME=VALUE sets NAME (to ""
// with NAME=), -NAME unsets it. mergeErrors sends stderr to output, as a
// terminal would show them. ignoredSignals start the child with those
// signals ignored (as nohup does); addressSpace, when not 0, bounds its
// address space (RLIMIT_AS) in bytes.
//
// StartChild and FinishChild split RunChild, for a test that acts on the
// child while it runs; FinishChild must follow every StartChild. The time
// limit counts from FinishChild's call. With held, the child waits before
// it runs the program until ReleaseChild lets it go (or FinishChild, which
// ends it unrun), so that its process id is known first.
#ifndef QEV_CHILDRUN_H
#define QEV_CHILDRUN_H

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct ChildCommand {
    std::string program;
    std::vector<std::string> args;
    std::vector<std::string> environment;
    std::string folder;
    int seconds = 60;
    bool mergeErrors = false;
    std::vector<int> ignoredSignals;
    rlim_t addressSpace = 0;
    bool held = false;
};

struct Child {
    pid_t pid;  // -1 when it could not be started
    int seconds;
    std::string outputPath, errorsPath;  // in a folder of the runner's own
    int release;                         // a held child's go-ahead; -1 once given
};

struct ChildResult {
    int status;     // the exit status, or 128 + the signal that ended it
    bool timedOut;  // killed at the time limit
    std::string output, errors;
    long peakResidentKb;  // its largest resident size (from the fork on)
};

// A fresh folder under TMPDIR (or /tmp) whose name starts with prefix; empty
// when none can be made.
inline std::string MakeTempFolder(const char *prefix)
{
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

inline void ChangeEnvironment(const std::vector<std::string> &changes)
{
    for (const std::string &c : changes) {
        size_t eq = c.find('=');
        if (c[0] == '-')
            unsetenv(c.c_str() + 1);
        else if (eq != std::string::npos)
            setenv(c.substr(0, eq).c_str(), c.c_str() + eq + 1, 1);
    }
}

// In the forked child: never returns; 126 when the folder cannot be entered,
// 127 when the program cannot be run.
[[noreturn]] inline void BecomeChild(const ChildCommand &command, int out, int errors, int wait)
{
    char go;
    if (wait >= 0 && read(wait, &go, 1) != 1)
        _exit(126);
    for (int s : command.ignoredSignals)
        signal(s, SIG_IGN);
    dup2(out, 1);
    dup2(command.mergeErrors ? out : errors, 2);
    if (!command.folder.empty() && chdir(command.folder.c_str()) != 0)
        _exit(126);
    if (command.addressSpace) {
        rlimit limit = {command.addressSpace, command.addressSpace};
        setrlimit(RLIMIT_AS, &limit);
    }
    ChangeEnvironment(command.environment);
    std::vector<char *> argv;
    argv.push_back((char *)command.program.c_str());
    for (const std::string &a : command.args)
        argv.push_back((char *)a.c_str());
    argv.push_back(nullptr);
    execv(command.program.c_str(), argv.data());
    _exit(127);
}

inline Child StartChild(const ChildCommand &command)
{
    // Its output goes to a folder of its own, so that nothing appears in the
    // folders the tests look into.
    std::string folder = MakeTempFolder("qev-child");
    Child child = {-1, command.seconds, folder + "/output", folder + "/errors", -1};
    if (folder.empty())
        return child;
    int out = open(child.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int errors = open(child.errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int hold[2] = {-1, -1};
    if (command.held && pipe2(hold, O_CLOEXEC) != 0)
        hold[0] = hold[1] = -1;
    if (out >= 0 && errors >= 0 && (!command.held || hold[0] >= 0)) {
        child.pid = fork();
        if (child.pid == 0)
            BecomeChild(command, out, errors, hold[0]);
    }
    if (hold[0] >= 0)
        close(hold[0]);
    child.release = hold[1];
    if (out >= 0)
        close(out);
    if (errors >= 0)
        close(errors);
    return child;
}

// Lets a held child run its program; false when it was not held, or has
// gone already.
inline bool ReleaseChild(Child *child)
{
    if (child->release < 0)
        return false;
    bool sent = write(child->release, "g", 1) == 1;
    close(child->release);
    child->release = -1;
    return sent;
}

inline std::string ReadChildFile(const std::string &path)
{
    std::string text;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        text.append(buf, n);
    std::fclose(f);
    return text;
}

// Waits for the child (killing it once its time is up) and reads back what
// it wrote; its output folder is removed.
inline ChildResult FinishChild(const Child &child)
{
    ChildResult result = {-1, false, "", "", 0};
    if (child.release >= 0)
        close(child.release);  // a child still held ends unrun
    if (child.pid > 0) {
        int wstatus = 0;
        rusage usage = {};
        bool ended = false;
        for (int i = 0; i < child.seconds * 100 && !ended; i++) {
            ended = wait4(child.pid, &wstatus, WNOHANG, &usage) == child.pid;
            if (!ended)
                usleep(10000);
        }
        if (!ended) {
            kill(child.pid, SIGKILL);
            wait4(child.pid, &wstatus, 0, &usage);
            result.timedOut = true;
        }
        result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        result.peakResidentKb = usage.ru_maxrss;
    }
    result.output = ReadChildFile(child.outputPath);
    result.errors = ReadChildFile(child.errorsPath);
    std::remove(child.outputPath.c_str());
    std::remove(child.errorsPath.c_str());
    std::string folder = child.outputPath.substr(0, child.outputPath.rfind('/'));
    rmdir(folder.c_str());
    return result;
}

inline ChildResult RunChild(const ChildCommand &command)
{
    return FinishChild(StartChild(command));
}

#endif
