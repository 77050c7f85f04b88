// The pacer's settings (see pacersettings.h).
#include "pacersettings.h"

#include <cstdlib>

// Turns environment text into a yes or no and a rate in hertz, falling back on malformed input.
const char *const PACE_SETTING = "SDL12COMPAT_SYNC_TO_VBLANK";
const char *const PACER_RATE_SETTING = "QEV_PACER_HZ";

bool PaceWanted(const char *value)
{
    return value && std::atoi(value) != 0;
}

double PacedRate(const char *value)
{
    if (!value || !*value)
        return DEFAULT_REFRESH_HZ;
    char *end = NULL;
    double rate = std::strtod(value, &end);
    // The negated range also refuses NaN, which strtod accepts and which fails both comparisons.
    if (*end != '\0' || !(rate >= LOWEST_REFRESH_HZ && rate <= HIGHEST_REFRESH_HZ))
        return DEFAULT_REFRESH_HZ;
    return rate;
}
