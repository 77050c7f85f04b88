// The demo's run of frames without a display (see demoframes.h), in the
// order the program makes its calls.
#include "demoframes.h"

#include <cstring>

void BuildDemoTables(DemoTables *tables, bool swappedChannels)
{
    BuildLightMap(tables->lightMap);
    BuildRamps(tables->blueRamp, tables->redRamp);
    // The swap comes before the fast pass is prepared, because that pass derives its colours from
    // the ramps.
    if (swappedChannels)
        SwapRampChannels(tables->blueRamp, tables->redRamp);
    PrepareFastShade(tables->lightMap, tables->blueRamp, tables->redRamp, &tables->fast);
}

void StartDemoFrames(DemoFrames *demo, const uint32_t *heightMap, bool swappedChannels)
{
    InitLightPath(&demo->path);
    demo->frame = 0;
    demo->lightX = demo->lightY = 0;
    BuildDemoTables(&demo->tables, swappedChannels);
    std::memcpy(demo->heightMap, heightMap, sizeof demo->heightMap);
    // Slopes come from the copy, since the fast pass matches a map by address, and after the
    // tables, whose preparation clears them.
    PrepareSlopes(demo->heightMap, FRAME_WIDTH, FRAME_HEIGHT, &demo->tables.fast);
    // Leaves frame at 1 with the light at (719, 245): (cos 0.05 * 200 + 400) * 1.2 and (sin 0.05 *
    // 150 + 300) * 0.8, truncated.
    SkipDemoFrame(demo);
}

void NextDemoFrame(DemoFrames *demo, uint32_t *pixels)
{
    const DemoTables &t = demo->tables;
    ShadeFrame(demo->heightMap, FRAME_WIDTH, FRAME_HEIGHT, demo->lightX, demo->lightY, t.lightMap,
               t.blueRamp, t.redRamp, &t.fast, pixels);
    // Stepping after shading keeps frame and light describing the frame still to be drawn.
    SkipDemoFrame(demo);
}

void SkipDemoFrame(DemoFrames *demo)
{
    AdvanceLight(&demo->path, FRAME_WIDTH, FRAME_HEIGHT, &demo->lightX, &demo->lightY);
    demo->frame++;
}
