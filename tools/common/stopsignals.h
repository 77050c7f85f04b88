// The signals that end the tools (Ctrl-C, Ctrl-\, a request to end, a closed
// terminal or pipe, a timer, a file grown past its limit, ...): caught so
// that what a tool leaves behind is cleaned up first, and held back while
// that changes. A signal ignored when the tool started (nohup, a caller's
// choice) stays ignored, in the tool and in what it runs.
#ifndef QEV_STOPSIGNALS_H
#define QEV_STOPSIGNALS_H

#include <csignal>

// handler runs on each stop signal that was not ignored on entry. The first
// call records which were.
void CatchStopSignals(void (*handler)(int));

// Holds the stop signals back; *saved gets the mask to restore.
void HoldStopSignals(sigset_t *saved);
void RestoreSignalMask(const sigset_t *saved);

// Back to the default action for signal, then raised again: the process ends
// as the signal would have ended it.
void EndBySignal(int signal);

// Each stop signal ignored: for a child that is to be ended only by its
// parent, after what it keeps for another child is no longer used.
void IgnoreStopSignals(void);

// In a child about to run another program: each stop signal back to what it
// was on entry (the default, or ignored).
void ResetStopSignals(void);

#endif
