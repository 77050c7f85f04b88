// qev-demo's children on Linux: each started and reaped here, a stop signal
// handed on to those running, and a program run in the private folder.
#ifndef QEV_CHILDPROCESSES_H
#define QEV_CHILDPROCESSES_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "privatefolder.h"

// What a program started by StartProgram is given: a folder to run in, a
// descriptor kept open for it, and its standard input, output and error;
// each -1 for the launcher's own (none kept open).
struct ProgramStart {
    int folder;
    int handed;
    int input, output, errors;
};

// Forks a child that ends when the launcher does (a SIGKILL included), its
// stop signals back to the caller's, unless a stop signal has come (then
// -1, errno EINTR). Until it is reaped, a stop signal is handed on to it.
// Returns fork's value, 0 in the child.
pid_t ForkChild(void);

// Starts args[0], found on the path unless its name holds a '/', as start
// says. Returns its pid, or -1 with errno saying why. When the program
// cannot run, the child says so on its standard error and ends with
// STATUS_FAILED.
pid_t StartProgram(const std::vector<std::string> &args, const ProgramStart &start);

// Waits for child pid to end; once a stop signal has come, for about a
// second at most before it is killed. Returns its exit status, or 128 + the
// signal that ended it; -1 with errno when it cannot be waited for.
int ReapChild(pid_t pid);

// Whether child pid has ended, reaped with *status as ReapChild gives it.
bool ChildHasEnded(pid_t pid, int *status);

// Ends child pid with signal and reaps it, killed when it has not ended
// within about a second. Returns its status, as ReapChild does.
int EndChild(pid_t pid, int signal);

// How a program run in the folder sees it: as the folder it runs in (the
// demo), or as an open descriptor it is handed, with its messages coming
// back through the launcher as the launcher's (the tool).
enum { IN_FOLDER, GIVEN_FOLDER };

// The path through which a child handed the folder's descriptor reaches it.
std::string GivenFolder(const PrivateFolder &folder);

// Runs args[0] with the folder as how says and waits for it. Returns its
// exit status, or 128 + the signal that ended it; a failure to start, or
// to wait, said.
int RunAndWait(const std::vector<std::string> &args, const PrivateFolder &folder, int how);

#endif
