// The renderer's start-up tables, built once per test or benchmark process,
// as the program builds them.
#ifndef QEV_BUILTTABLES_H
#define QEV_BUILTTABLES_H

#include "render/render.h"

struct Tables {
    int lightMap[LIGHT_MAP_SIZE * LIGHT_MAP_SIZE];
    uint32_t blueRamp[RAMP_SIZE];
    uint32_t redRamp[RAMP_SIZE];
    FastShade fast;  // without slopes: PrepareFastShade only
};

inline const Tables &BuiltTables()
{
    static Tables t;
    static bool built = false;
    if (!built) {
        BuildLightMap(t.lightMap);
        BuildRamps(t.blueRamp, t.redRamp);
        PrepareFastShade(t.lightMap, t.blueRamp, t.redRamp, &t.fast);
        built = true;
    }
    return t;
}

#endif
