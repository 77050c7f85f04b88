// Speed of the shading pass alone: the plain reference, the fast kernels and
// the memory floor (copying one frame), on the default picture, a rough
// terrain and noise at several light positions, each hot (the same frame
// again and again, its data in the caches) and presented (two frame-sized
// copies between frames, as SDL's present makes: the surface into the
// window, the window to the display). program_bench times the real program.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "benchmaps.h"
#include "builttables.h"
#include "heightmap/pcx.h"
#include "render/fastshade.h"

namespace {

const int W = FRAME_WIDTH;
const int H = FRAME_HEIGHT;
const int N = W * H;

const int MAP_PICTURE = 0, MAP_NOISE = 1, MAP_TERRAIN = 2;
const char *const MAP_NAMES[] = {"picture", "noise", "terrain"};

// The default picture the build drew, read by the demo's reader; noise; and
// the rough terrain.
const uint32_t *HeightMapWords(int which)
{
    static std::vector<uint32_t> maps[3];
    std::vector<uint32_t> &m = maps[which];
    if (m.empty()) {
        m.resize(N);
        std::vector<uint8_t> bytes(N);
        if (which == MAP_PICTURE) {
            if (!ReadPcxFile(QEV_PICTURE_PATH, N, m.data())) {
                std::fprintf(stderr, "shade_bench: cannot read %s\n", QEV_PICTURE_PATH);
                std::exit(1);
            }
            return m.data();
        }
        if (which == MAP_NOISE)
            DrawNoiseMap(bytes.data());
        else
            DrawRoughTerrain(bytes.data());
        for (int i = 0; i < N; i++)
            m[i] = bytes[i] * GREY_WORD;
    }
    return m.data();
}

const int LIGHTS[][2] = {{719, 245}, {400, 300}, {160, 110}};
// Besides the three lights, the path: frame after frame the light of the
// program's next frame, through its first PATH_FRAMES, as the program moves it.
const int ON_THE_PATH = 3;
const int PATH_FRAMES = 400;

struct Light {
    int x, y;
};

// The lights a case shades, one a frame, in turn.
std::vector<Light> CaseLights(int which)
{
    if (which != ON_THE_PATH)
        return {{LIGHTS[which][0], LIGHTS[which][1]}};
    std::vector<Light> lights(PATH_FRAMES);
    LightPath path;
    InitLightPath(&path);
    for (Light &l : lights)
        AdvanceLight(&path, W, H, &l.x, &l.y);
    return lights;
}

// What SDL's present does between two frames: the frame copied into the
// window's buffer and that to the display's, which leaves in the caches
// what a small or shared cache would keep of the next frame's data. Untimed.
struct Present {
    std::vector<uint32_t> window, display;
    Present() : window(N), display(N)
    {
    }
    void Between(benchmark::State &state, const uint32_t *frame)
    {
        state.PauseTiming();
        std::memcpy(window.data(), frame, (size_t)N * sizeof(uint32_t));
        std::memcpy(display.data(), window.data(), (size_t)N * sizeof(uint32_t));
        benchmark::ClobberMemory();
        state.ResumeTiming();
    }
};

const char *Conditions(benchmark::State &state, int arg)
{
    return state.range(arg) ? " presented" : " hot";
}

void SetLabel(benchmark::State &state)
{
    std::string light = "the path";
    if (state.range(1) != ON_THE_PATH)
        light = "(" + std::to_string(LIGHTS[state.range(1)][0]) + "," +
                std::to_string(LIGHTS[state.range(1)][1]) + ")";
    state.SetLabel(std::string(MAP_NAMES[state.range(0)]) + " light " + light +
                   Conditions(state, 2));
}

void BM_ShadeScalar(benchmark::State &state)
{
    const DemoTables &t = BuiltTables();
    const uint32_t *map = HeightMapWords((int)state.range(0));
    const std::vector<Light> lights = CaseLights((int)state.range(1));
    size_t next = 0;
    std::vector<uint32_t> frame(N);
    Present present;
    for (auto _ : state) {
        if (state.range(2))
            present.Between(state, frame.data());
        Light light = lights[next++ % lights.size()];
        ShadeFrameScalar(map, W, H, light.x, light.y, t.lightMap, t.blueRamp, t.redRamp,
                         frame.data());
        benchmark::ClobberMemory();
    }
    SetLabel(state);
}

void ShadeAtLevel(benchmark::State &state, int level)
{
    if (level > DetectShadeLevel()) {
        state.SkipWithError("this processor lacks the kernel's instructions");
        return;
    }
    const DemoTables &t = BuiltTables();
    static FastShade fast;
    fast = t.fast;
    fast.level = level;
    const uint32_t *map = HeightMapWords((int)state.range(0));
    PrepareSlopes(map, W, H, &fast);
    const std::vector<Light> lights = CaseLights((int)state.range(1));
    size_t next = 0;
    std::vector<uint32_t> frame(N);
    Present present;
    for (auto _ : state) {
        if (state.range(2))
            present.Between(state, frame.data());
        Light light = lights[next++ % lights.size()];
        ShadeFrame(map, W, H, light.x, light.y, t.lightMap, t.blueRamp, t.redRamp, &fast,
                   frame.data());
        benchmark::ClobberMemory();
    }
    SetLabel(state);
}

void BM_Shade128(benchmark::State &state)
{
    ShadeAtLevel(state, SHADE_128);
}

void BM_ShadeAvx2(benchmark::State &state)
{
    ShadeAtLevel(state, SHADE_AVX2);
}

void BM_ShadeAvx512(benchmark::State &state)
{
    ShadeAtLevel(state, SHADE_AVX512);
}

// The floor: one frame's worth of words read and written.
void BM_CopyFrame(benchmark::State &state)
{
    std::vector<uint32_t> from(HeightMapWords(0), HeightMapWords(0) + N), to(N);
    Present present;
    for (auto _ : state) {
        if (state.range(0))
            present.Between(state, to.data());
        std::memcpy(to.data(), from.data(), (size_t)N * sizeof(uint32_t));
        benchmark::ClobberMemory();
    }
    state.SetLabel(Conditions(state, 0) + 1);
}

// Besides the usual aggregates, the fastest repetition: on a shared machine
// other work only ever adds time, so the minimum is the steadiest figure.
double Fastest(const std::vector<double> &times)
{
    return *std::min_element(times.begin(), times.end());
}

// Map, light (ON_THE_PATH: the path's), and conditions (0 hot, 1 presented
// between frames).
#define SHADE_ARGS                                                                                 \
    ArgsProduct({{MAP_PICTURE, MAP_TERRAIN, MAP_NOISE}, {0, 1, 2, ON_THE_PATH}, {0, 1}})
BENCHMARK(BM_ShadeScalar)->SHADE_ARGS->ComputeStatistics("min", Fastest);
BENCHMARK(BM_Shade128)->SHADE_ARGS->ComputeStatistics("min", Fastest);
BENCHMARK(BM_ShadeAvx2)->SHADE_ARGS->ComputeStatistics("min", Fastest);
BENCHMARK(BM_ShadeAvx512)->SHADE_ARGS->ComputeStatistics("min", Fastest);
BENCHMARK(BM_CopyFrame)->Arg(0)->Arg(1)->ComputeStatistics("min", Fastest);

}  // namespace

BENCHMARK_MAIN();
