// The renderer's start-up tables, built once per test or benchmark process,
// as the demo's run of frames builds them; and the plain pass's frames over
// them, the references that tests hold the program and the tools to.
#ifndef QEV_BUILTTABLES_H
#define QEV_BUILTTABLES_H

#include <vector>

#include "render/demoframes.h"

inline const DemoTables &BuiltTables()
{
    static DemoTables t;  // NOLINT(bugprone-dynamic-static-initializers): built once, on first use
    static bool built = false;
    if (!built) {
        BuildDemoTables(&t, false);
        built = true;
    }
    return t;
}

// The light's position after k steps along its path, as frame k has it: the
// path itself, the reference the run of frames is held to.
inline void LightAfter(int k, int *lightX, int *lightY)
{
    LightPath path;
    InitLightPath(&path);
    *lightX = *lightY = 0;
    for (int i = 0; i < k; i++)
        AdvanceLight(&path, FRAME_WIDTH, FRAME_HEIGHT, lightX, lightY);
}

// A frame-sized map lit from (lightX, lightY) by the plain pass, over a
// buffer whose words were all `before` (the border keeps them).
inline std::vector<uint32_t> PlainFrame(const uint32_t *heightMap, int lightX, int lightY,
                                        uint32_t before)
{
    const DemoTables &t = BuiltTables();
    std::vector<uint32_t> frame((size_t)FRAME_WIDTH * FRAME_HEIGHT, before);
    ShadeFrameScalar(heightMap, FRAME_WIDTH, FRAME_HEIGHT, lightX, lightY, t.lightMap, t.blueRamp,
                     t.redRamp, frame.data());
    return frame;
}

#endif
