// The signals that end the tools (see stopsignals.h).
#include "stopsignals.h"

#include <cstring>

// Every signal whose default action ends the process, but SIGKILL and
// SIGSTOP (which cannot be caught) and those a fault raises.
static const int STOP_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGPIPE, SIGALRM,
                                   SIGUSR1, SIGUSR2, SIGXFSZ, SIGVTALRM, SIGPROF, SIGXCPU};
static const int STOP_COUNT = (int)(sizeof STOP_SIGNALS / sizeof STOP_SIGNALS[0]);
static bool g_ignoredOnEntry[STOP_COUNT];
static bool g_entryRecorded = false;

static void RecordEntry(void)
{
    // Read once only: after CatchStopSignals the dispositions are the tool's own, no longer the
    // caller's. IgnoreStopSignals records nothing, so called before any recording it would make
    // every signal look ignored on entry.
    if (g_entryRecorded)
        return;
    for (int i = 0; i < STOP_COUNT; i++) {
        struct sigaction now;
        g_ignoredOnEntry[i] =
            sigaction(STOP_SIGNALS[i], NULL, &now) == 0 && now.sa_handler == SIG_IGN;
    }
    g_entryRecorded = true;
}

void CatchStopSignals(void (*handler)(int))
{
    RecordEntry();
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < STOP_COUNT; i++)
        if (!g_ignoredOnEntry[i])
            sigaction(STOP_SIGNALS[i], &action, NULL);
}

void HoldStopSignals(sigset_t *saved)
{
    sigset_t stops;
    sigemptyset(&stops);
    for (int s : STOP_SIGNALS)
        sigaddset(&stops, s);
    // Adds to the mask, so signals already blocked stay so. One that arrives meanwhile is pending
    // until RestoreSignalMask lets it through.
    sigprocmask(SIG_BLOCK, &stops, saved);
}

void RestoreSignalMask(const sigset_t *saved)
{
    sigprocmask(SIG_SETMASK, saved, NULL);
}

void EndBySignal(int signal)
{
    // The default comes first, or raise would run the handler again. Called from that signal's own
    // handler, the raised signal waits, blocked, until the handler returns.
    std::signal(signal, SIG_DFL);
    raise(signal);
}

void IgnoreStopSignals(void)
{
    for (int s : STOP_SIGNALS)
        std::signal(s, SIG_IGN);
}

void ResetStopSignals(void)
{
    RecordEntry();
    // An ignored signal stays ignored across exec, so what IgnoreStopSignals set has to be undone
    // here.
    for (int i = 0; i < STOP_COUNT; i++)
        std::signal(STOP_SIGNALS[i], g_ignoredOnEntry[i] ? SIG_IGN : SIG_DFL);
}
