// The signals that stop the tools (Ctrl-C, a request to end, a closed
// terminal): caught so that what a tool leaves behind is cleaned up first,
// and held back while that changes.
#ifndef QEV_STOPSIGNALS_H
#define QEV_STOPSIGNALS_H

#include <csignal>

// handler runs on SIGINT, SIGTERM and SIGHUP.
void CatchStopSignals(void (*handler)(int));

// Holds the stop signals back; *saved gets the mask to restore.
void HoldStopSignals(sigset_t *saved);
void RestoreSignalMask(const sigset_t *saved);

// Back to the default action for signal, then raised again: the process ends
// as the signal would have ended it.
void EndBySignal(int signal);

// In a child about to run another program: the default actions back.
void ResetStopSignals(void);

#endif
