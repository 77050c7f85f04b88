// The kernels frame by frame along the light's path, natively and, built by
// the web preset, as WebAssembly in Node.js: the program's first 400 lights
// on the default picture, the rough terrain and noise, each frame timed
// alone, in interleaved rounds; prints JSON, one median frame per kernel
// and map (the median of the rounds' medians). Without Google Benchmark, so
// that the same file builds for both; bench/table.py prints its table.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "benchmaps.h"
#include "builttables.h"
#include "defaultpicture.h"

namespace {

const int N = FRAME_WIDTH * FRAME_HEIGHT;
const int PATH_FRAMES = 400;
const int ROUNDS = 5;

struct Kernel {
    const char *name;
    int level;
    bool computes;  // level SHADE_128: the 128-bit kernel, else the lookup one
};
const Kernel KERNELS[] = {{"lookup", SHADE_128, false},
                          {"128-bit", SHADE_128, true},
                          {"AVX2", SHADE_AVX2, true},
                          {"AVX-512", SHADE_AVX512, true}};
const char *const MAPS[] = {"picture", "terrain", "noise"};

std::vector<uint32_t> MapWords(int which)
{
    std::vector<uint8_t> bytes(N);
    if (which == 0)
        DrawDefaultHeightMap(bytes.data());
    else if (which == 1)
        DrawRoughTerrain(bytes.data());
    else
        DrawNoiseMap(bytes.data());
    std::vector<uint32_t> words(N);
    for (int i = 0; i < N; i++)
        words[i] = bytes[i] * GREY_WORD;
    return words;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One round of one kernel: the demo's first frames, the median of them,
// in microseconds (each time takes in the light's step, well under one).
double MedianFrame(DemoFrames *demo, std::vector<uint32_t> &frame)
{
    std::vector<double> times;
    for (int f = 0; f < PATH_FRAMES; f++) {
        auto start = std::chrono::steady_clock::now();
        NextDemoFrame(demo, frame.data());
        auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    return Median(times);
}

// The pixels a frame computes, the mean along the path: those of the runs
// of tiles within the light's reach (before their widening to whole blocks).
double ComputedPixels(DemoFrames *demo)
{
    double pixels = 0;
    for (int f = 0; f < PATH_FRAMES; f++) {
        LitRuns runs;
        runs.count = 0;
        for (int row = 1; row < FRAME_HEIGHT - 1; row++) {
            if (row == 1 || row % TILE_HEIGHT == 0)
                FindLitRuns(&demo->tables.fast, demo->heightMap, row, FRAME_WIDTH, FRAME_HEIGHT,
                            demo->lightX, demo->lightY, &runs);
            for (int i = 0; i < runs.count; i++)
                pixels += runs.last[i] - runs.first[i] + 1;
        }
        SkipDemoFrame(demo);
    }
    return pixels / PATH_FRAMES;
}

}  // namespace

// A failed allocation ends the benchmark, as it should.
int main(int argc, char **argv)  // NOLINT(bugprone-exception-escape)
{
    const char *where = argc > 1 ? argv[1] : "native";
    static DemoFrames demo;
    std::vector<uint32_t> frame(N);
    std::vector<double> rounds[4][3];
    std::vector<uint32_t> maps[3] = {MapWords(0), MapWords(1), MapWords(2)};
    for (int r = 0; r < ROUNDS; r++) {
        for (int m = 0; m < 3; m++) {
            for (int k = 0; k < 4; k++) {
                if (KERNELS[k].level > DetectShadeLevel())
                    continue;
                StartDemoFrames(&demo, maps[m].data(), false);
                FastShade &fast = demo.tables.fast;
                fast.level = KERNELS[k].level;
                fast.computes128 = fast.computes128 && KERNELS[k].computes;
                rounds[k][m].push_back(MedianFrame(&demo, frame));
            }
        }
    }
    std::printf("{\"where\": \"%s\", \"frames\": %d, \"rounds\": %d, \"computes_128\": %s,", where,
                PATH_FRAMES, ROUNDS, BuiltTables().fast.computes128 ? "true" : "false");
    std::printf("\n  \"computed_pixels\": {");
    for (int m = 0; m < 3; m++) {
        StartDemoFrames(&demo, maps[m].data(), false);
        std::printf("%s\"%s\": %.0f", m ? ", " : "", MAPS[m], ComputedPixels(&demo));
    }
    std::printf("},\n  \"kernels\": [");
    bool first = true;
    for (int k = 0; k < 4; k++) {
        if (rounds[k][0].empty())
            continue;
        std::printf("%s\n  {\"kernel\": \"%s\"", first ? "" : ",", KERNELS[k].name);
        for (int m = 0; m < 3; m++)
            std::printf(", \"%s\": %.1f", MAPS[m], Median(rounds[k][m]));
        std::printf("}");
        first = false;
    }
    std::printf("]}\n");
    return 0;
}
