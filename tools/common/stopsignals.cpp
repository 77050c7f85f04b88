// The signals that stop the tools (see stopsignals.h).
#include "stopsignals.h"

#include <cstring>

static const int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

void CatchStopSignals(void (*handler)(int))
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int s : STOP_SIGNALS)
        sigaction(s, &action, NULL);
}

void HoldStopSignals(sigset_t *saved)
{
    sigset_t stops;
    sigemptyset(&stops);
    for (int s : STOP_SIGNALS)
        sigaddset(&stops, s);
    sigprocmask(SIG_BLOCK, &stops, saved);
}

void RestoreSignalMask(const sigset_t *saved)
{
    sigprocmask(SIG_SETMASK, saved, NULL);
}

void EndBySignal(int signal)
{
    std::signal(signal, SIG_DFL);
    raise(signal);
}

void ResetStopSignals(void)
{
    for (int s : STOP_SIGNALS)
        std::signal(s, SIG_DFL);
}
