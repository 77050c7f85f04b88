// qev-pacer.so, which the Linux launcher preloads in front of SDL 1.2 where
// SDL presents in software: after each present it sleeps to the next tick
// of a clock at the screen's refresh rate, so that the demo, which moves
// one step a presented frame, moves one step a refresh.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "pacersettings.h"
#include "presents.h"

static const long NANOSECONDS = 1000000000L;

static bool g_pacing = false;
static long long g_period = 0;  // ns
static long long g_next = 0;    // the next tick, ns of CLOCK_MONOTONIC; 0 before the first

static long long Now(void)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * NANOSECONDS + t.tv_nsec;
}

// Decided before the program runs, while SDL has not read its settings:
// the wait is on unless SDL12COMPAT_SYNC_TO_VBLANK says 0, and then SDL's
// own wait is turned off, which counts whole milliseconds (62.5 frames a
// second at 60 Hz).
__attribute__((constructor)) static void DecidePacing(void)
{
    g_pacing = PaceWanted(std::getenv(PACE_SETTING));
    if (!g_pacing)
        return;
    g_period = (long long)((double)NANOSECONDS / PacedRate(std::getenv(PACER_RATE_SETTING)));
    setenv(PACE_SETTING, "0", 1);
}

// Sleeps to the next tick; a present that comes more than a tick late
// starts the ticks afresh rather than racing to catch up.
static void WaitForTick(void)
{
    long long now = Now();
    g_next = g_next ? g_next + g_period : now + g_period;
    if (g_next < now - g_period)
        g_next = now + g_period;
    timespec due = {(time_t)(g_next / NANOSECONDS), (long)(g_next % NANOSECONDS)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, NULL) == EINTR) {
    }
}

void Presented(void)
{
    if (g_pacing)
        WaitForTick();
}
