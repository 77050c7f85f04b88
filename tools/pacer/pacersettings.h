// What the launcher tells the pacer (qev-pacer.so) through the demo's
// environment, and how the pacer reads it.
#ifndef QEV_PACERSETTINGS_H
#define QEV_PACERSETTINGS_H

// The SDL 1.2 compatibility layer's own setting: 0 leaves the demo unpaced.
extern const char *const PACE_SETTING;
// The screen's refresh rate in hertz, as the launcher read it.
extern const char *const PACER_RATE_SETTING;
// The rate where none is told, or the one told is no rate.
const double DEFAULT_REFRESH_HZ = 60.0;
// The rates a screen may have.
const double LOWEST_REFRESH_HZ = 10.0;
const double HIGHEST_REFRESH_HZ = 1000.0;

// Whether PACE_SETTING's value (NULL when unset) asks for the wait, as the
// compatibility layer reads it: set, and a number other than 0.
bool PaceWanted(const char *value);

// The rate PACER_RATE_SETTING's value (NULL when unset) gives: a number of
// hertz from LOWEST_REFRESH_HZ to HIGHEST_REFRESH_HZ, else
// DEFAULT_REFRESH_HZ.
double PacedRate(const char *value);

#endif
