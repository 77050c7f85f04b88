// Speed of the shading pass: the plain reference, the fast kernels and the
// memory floor (copying one frame), on the default picture and on noise at
// several light positions, each hot (the same frame again and again, its
// data in the caches) and in the program's conditions (two frame-sized
// copies between frames, as SDL's present makes: the surface into the
// window, the window to the display); and the real program's whole frame
// loop under the dummy video driver, with and without shading.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "builttables.h"
#include "defaultpicture.h"
#include "heightfile.h"
#include "render/fastshade.h"

namespace {

const int W = FRAME_WIDTH;
const int H = FRAME_HEIGHT;
const int N = W * H;

const std::vector<uint8_t> &PictureBytes()
{
    static std::vector<uint8_t> bytes;
    if (bytes.empty()) {
        bytes.resize(N);
        DrawDefaultHeightMap(bytes.data());
    }
    return bytes;
}

const int MAP_PICTURE = 0, MAP_NOISE = 1, MAP_MIXED = 2;
const char *const MAP_NAMES[] = {"picture", "noise", "mixed"};

// The default picture; uniform noise; and the picture with its lower right
// quarter rough (noise), so that smooth ground, ridges and a rough patch
// share rows.
const uint32_t *HeightMapWords(int which)
{
    static std::vector<uint32_t> maps[3];
    std::vector<uint32_t> &m = maps[which];
    if (m.empty()) {
        m.resize(N);
        std::mt19937 random(99);
        for (int i = 0; i < N; i++) {
            bool rough =
                which == MAP_NOISE || (which == MAP_MIXED && i % W >= W / 2 && i / W >= H / 2);
            m[i] = (rough ? (random() & 0xFF) : PictureBytes()[i]) * GREY_WORD;
        }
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
#define SHADE_ARGS ArgsProduct({{MAP_PICTURE, MAP_NOISE, MAP_MIXED}, {0, 1, 2}, {0, 1}})
BENCHMARK(BM_ShadeScalar)->SHADE_ARGS->ComputeStatistics("min", Fastest);
BENCHMARK(BM_ShadeSse2)->SHADE_ARGS->ComputeStatistics("min", Fastest);
BENCHMARK(BM_ShadeAvx2)->SHADE_ARGS->ComputeStatistics("min", Fastest);
BENCHMARK(BM_CopyFrame)->Arg(0)->Arg(1)->ComputeStatistics("min", Fastest);

// Runs the real program for `frames` frames in a scratch folder holding the
// default picture; the preload library reports the time from the first
// presented frame to the last. Returns seconds per frame, or -1.
double ProgramSecondsPerFrame(int frames, bool shaded)
{
    char dir[] = "/tmp/qev-bench-XXXXXX";
    if (!mkdtemp(dir))
        return -1;
    std::string picture = std::string(dir) + "/qev.pcx";
    std::string clock = std::string(dir) + "/clock.txt";
    if (!WritePcxFile(picture.c_str(), PictureBytes().data(), W, H))
        return -1;

    std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                    std::string("LD_PRELOAD=") + QEV_HOOK_PATH,
                                    "QEV_HOOK_QUIT_AFTER=" + std::to_string(frames),
                                    "QEV_HOOK_CLOCK=" + clock};
    if (!shaded)
        env.push_back("QEV_HOOK_LOCK_FAIL=all");
    std::vector<char *> envp;
    envp.reserve(env.size() + 1);
    for (std::string &e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    char *argv[] = {(char *)QEV_DEMO_PATH, nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir);
    pid_t pid;
    double seconds = -1;
    int status = 0;
    if (posix_spawn(&pid, QEV_DEMO_PATH, &actions, nullptr, argv, envp.data()) == 0 &&
        waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        FILE *f = std::fopen(clock.c_str(), "r");
        int presented = 0;
        if (f && std::fscanf(f, "%d %lf", &presented, &seconds) == 2 && presented > 1)
            seconds /= presented - 1;
        else
            seconds = -1;
        if (f)
            std::fclose(f);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::remove(picture.c_str());
    std::remove(clock.c_str());
    rmdir(dir);
    return seconds;
}

void BM_ProgramFrameLoop(benchmark::State &state)
{
    bool shaded = state.range(0) != 0;
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        double s = ProgramSecondsPerFrame((int)state.range(1), shaded);
        if (s < 0) {
            state.SkipWithError("the program did not run");
            return;
        }
        state.SetIterationTime(s);
        total += s;
        runs++;
    }
    state.counters["fps"] = runs / total;
    state.SetLabel(shaded ? "shaded" : "no shading (lock fails)");
}

BENCHMARK(BM_ProgramFrameLoop)
    ->Args({1, 300})
    ->Args({0, 300})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
