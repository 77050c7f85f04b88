// The demo's run of frames without a display: the tables and the fast pass
// built as the program builds them, the map's slopes, and the light on its
// path, stepped once a frame as the program steps it. The shows without SDL
// (the picture tool's preview, the Windows screensaver) draw by it, and the
// tests and benchmarks run it.
#ifndef QEV_DEMOFRAMES_H
#define QEV_DEMOFRAMES_H

#include <cstdint>

#include "fastshade.h"
#include "render.h"

// The renderer's start-up tables and what the fast pass derives from them.
struct DemoTables {
    int lightMap[LIGHT_MAP_SIZE * LIGHT_MAP_SIZE];
    uint32_t blueRamp[RAMP_SIZE];
    uint32_t redRamp[RAMP_SIZE];
    FastShade fast;  // without slopes
};

struct DemoFrames {
    DemoTables tables;
    uint32_t heightMap[FRAME_WIDTH * FRAME_HEIGHT];  // its slopes are in tables.fast
    LightPath path;
    int frame;           // the next frame's number, counting from 1
    int lightX, lightY;  // and its light
};

// The light map, the ramps (with red and blue swapped when swappedChannels:
// a display that holds red in the low byte) and the fast pass over them.
void BuildDemoTables(DemoTables *tables, bool swappedChannels);

// Builds the tables, keeps a copy of heightMap (FRAME_WIDTH * FRAME_HEIGHT
// grey words) with its slopes, and moves the light to the first frame's.
// Several megabytes: a DemoFrames is best static.
void StartDemoFrames(DemoFrames *demo, const uint32_t *heightMap, bool swappedChannels);

// Shades the next frame into pixels (FRAME_WIDTH * FRAME_HEIGHT colour
// words; the one-pixel border is left as it is), then moves the light on.
void NextDemoFrame(DemoFrames *demo, uint32_t *pixels);

// Moves the light on past the next frame without drawing it.
void SkipDemoFrame(DemoFrames *demo);

#endif
