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
    const int *light = LIGHTS[state.range(1)];
    state.SetLabel(std::string(MAP_NAMES[state.range(0)]) + " light (" + std::to_string(light[0]) +
                   "," + std::to_string(light[1]) + ")" + Conditions(state, 2));
}

void BM_ShadeScalar(benchmark::State &state)
{
    const Tables &t = BuiltTables();
    const uint32_t *map = HeightMapWords((int)state.range(0));
    const int *light = LIGHTS[state.range(1)];
    std::vector<uint32_t> frame(N);
    Present present;
    for (auto _ : state) {
        if (state.range(2))
            present.Between(state, frame.data());
        ShadeFrameScalar(map, W, H, light[0], light[1], t.lightMap, t.blueRamp, t.redRamp,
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
    const Tables &t = BuiltTables();
    static FastShade fast;
    fast = t.fast;
    fast.level = level;
    const uint32_t *map = HeightMapWords((int)state.range(0));
    PrepareSlopes(map, W, H, &fast);
    const int *light = LIGHTS[state.range(1)];
    std::vector<uint32_t> frame(N);
    Present present;
    for (auto _ : state) {
        if (state.range(2))
            present.Between(state, frame.data());
        ShadeFrame(map, W, H, light[0], light[1], t.lightMap, t.blueRamp, t.redRamp, &fast,
                   frame.data());
        benchmark::ClobberMemory();
    }
    SetLabel(state);
}

void BM_ShadeSse2(benchmark::State &state)
{
    ShadeAtLevel(state, SHADE_SSE2);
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

// Map, light, and conditions (0 hot, 1 presented between frames).
#define SHADE_ARGS ArgsProduct({{MAP_PICTURE, MAP_TERRAIN, MAP_NOISE}, {0, 1, 2}, {0, 1}})
BENCHMARK(BM_ShadeScalar)->SHADE_ARGS->ComputeStatistics("min", Fastest);
BENCHMARK(BM_ShadeSse2)->SHADE_ARGS->ComputeStatistics("min", Fastest);
BENCHMARK(BM_ShadeAvx2)->SHADE_ARGS->ComputeStatistics("min", Fastest);
BENCHMARK(BM_ShadeAvx512)->SHADE_ARGS->ComputeStatistics("min", Fastest);
BENCHMARK(BM_CopyFrame)->Arg(0)->Arg(1)->ComputeStatistics("min", Fastest);

}  // namespace

BENCHMARK_MAIN();
