// The shading pass as the real program runs it: the demo's own frame loop
// under SDL's dummy video driver, with bench/framehook.cpp in front of SDL
// timing each frame from lock to unlock, on each of the benchmark's maps,
// with the program's pass, with a copy of a prepared frame in its place,
// and with nothing there. Rounds interleave the runs; prints JSON. With
// --paced, the pacer (qev-pacer.so) behind the hook holds each frame to
// 60 Hz, as the program runs when watched: each frame then meets the caches
// a sixtieth of a second of the rest of the machine left it.
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "benchmaps.h"
#include "builttables.h"
#include "heightmap/pcxwrite.h"

namespace {

// Puts each map as qev.pcx into a temporary directory of its own, then starts the demo there as a
// child process, once for each round, map and pass. The hook library is preloaded into the child
// and steered through environment variables; at exit it leaves a times file, which is read back
// and boiled down to a Run. Pinning comes before the first child starts, because children inherit
// the CPU mask. Each finished run becomes one JSON record on standard output, and the first run
// that fails ends the series.
const char *const MAPS[] = {"picture", "terrain", "noise"};
// Passed on as QEV_BENCH_PASS, which the hook compares letter for letter; a word it does not know
// would act as "none".
const char *const PASSES[] = {"shade", "copy", "none"};
// The first frames run with cold caches and a cold branch predictor.
const int WARM_UP_FRAMES = 20;

struct Options {
    int frames = 400;
    int rounds = 5;
    int cpu = -2;  // -2: the last this process may run on; -1: not pinned
    bool paced = false;
};

bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // A short write is only remembered here, so that the file is closed in either case; fclose
    // counts too, since buffered bytes may fail to reach the disk only then.
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool ReadWholeFile(const char *path, std::vector<uint8_t> *bytes)
{
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes->insert(bytes->end(), buf, buf + n);
    std::fclose(f);
    // An empty file counts as a failure, like one that cannot be opened.
    return !bytes->empty();
}

// The picture the build drew, as it is; the others encoded here.
bool MapFile(int which, std::vector<uint8_t> *file)
{
    // The numbers follow the order of MAPS, which main uses to label the results.
    if (which == 0)
        return ReadWholeFile(QEV_PICTURE_PATH, file);
    std::vector<uint8_t> bytes((size_t)FRAME_WIDTH * FRAME_HEIGHT);
    if (which == 1)
        DrawRoughTerrain(bytes.data());
    else
        DrawNoiseMap(bytes.data());
    // The buffer gets the encoder's upper bound first, then shrinks to the length EncodePcx
    // returns.
    file->resize(PcxMaxFileSize(FRAME_WIDTH, FRAME_HEIGHT));
    file->resize(EncodePcx(bytes.data(), FRAME_WIDTH, FRAME_HEIGHT, file->data()));
    return true;
}

// The two figures cover different frames: the median leaves out the warm-up frames, the rate
// includes them.
struct Run {
    double frameMicroseconds;  // the median frame's lock to unlock
    double framesPerSecond;    // the whole program's, first present to last
};

// Takes a copy, since it sorts. An even count gives the mean of the middle two: 1, 2, 3, 10 gives
// 2.5. No values give -1.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n == 0 ? -1 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool ReadTimes(const std::string &path, Run *run)
{
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return false;
    int presented = 0;
    double seconds = 0;
    std::vector<double> frames;
    if (std::fscanf(f, "%d %lf", &presented, &seconds) == 2) {
        long long ns;
        while (std::fscanf(f, "%lld", &ns) == 1)
            frames.push_back((double)ns * 1e-3);
    }
    std::fclose(f);
    // A rate needs two presents, and the erase below needs more than WARM_UP_FRAMES entries.
    if (presented < 2 || seconds <= 0 || (int)frames.size() <= WARM_UP_FRAMES)
        return false;
    frames.erase(frames.begin(), frames.begin() + WARM_UP_FRAMES);
    run->frameMicroseconds = Median(frames);
    // The time runs from the first present to the last, so n frames span n - 1 intervals: 400
    // frames in 2 seconds are 399 / 2 = 199.5 a second.
    run->framesPerSecond = (presented - 1) / seconds;
    return true;
}

// One run of the demo in dir, which holds its qev.pcx.
bool RunDemo(const std::string &dir, const char *pass, int frames, bool paced, Run *run)
{
    std::string times = dir + "/times.txt";
    std::vector<std::string> env;
    for (char **e = environ; *e; e++)
        if (std::strncmp(*e, "SDL_", 4) != 0 && std::strncmp(*e, "LD_PRELOAD=", 11) != 0 &&
            std::strncmp(*e, "QEV_BENCH_", 10) != 0 && std::strncmp(*e, "QEV_PACER_", 10) != 0)
            env.push_back(*e);
    env.push_back("SDL_VIDEODRIVER=dummy");
    env.push_back("SDL_AUDIODRIVER=dummy");
    env.push_back(std::string("LD_PRELOAD=") + QEV_BENCH_HOOK_PATH +
                  (paced ? std::string(" ") + QEV_PACER_PATH : std::string()));
    if (paced) {
        env.push_back("SDL12COMPAT_SYNC_TO_VBLANK=1");
        env.push_back("QEV_PACER_HZ=60");
    }
    env.push_back(std::string("QEV_BENCH_PASS=") + pass);
    env.push_back("QEV_BENCH_FRAMES=" + std::to_string(frames));
    env.push_back("QEV_BENCH_TIMES=" + times);
    std::vector<char *> envp;
    envp.reserve(env.size() + 1);
    for (std::string &e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    char *argv[] = {(char *)QEV_DEMO_PATH, nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid;
    int status = 0;
    bool ok = posix_spawn(&pid, QEV_DEMO_PATH, &actions, nullptr, argv, envp.data()) == 0 &&
              waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
              ReadTimes(times, run);
    posix_spawn_file_actions_destroy(&actions);
    std::remove(times.c_str());
    return ok;
}

bool PinTo(int cpu, int *pinned)
{
    cpu_set_t set;
    if (cpu == -1 || sched_getaffinity(0, sizeof set, &set) != 0) {
        *pinned = -1;
        return cpu == -1;
    }
    // Each allowed CPU overwrites the one before, so the highest stays: from 0, 2 and 5 it picks
    // 5.
    if (cpu == -2)
        for (int c = 0; c < CPU_SETSIZE; c++)
            if (CPU_ISSET(c, &set))
                cpu = c;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    *pinned = cpu;
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

bool ParseOptions(int argc, char **argv, Options *o)
{
    int i = 1;
    if (i < argc && std::strcmp(argv[i], "--paced") == 0) {
        o->paced = true;
        i++;
    }
    for (; i + 1 < argc; i += 2) {
        int v = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--frames") == 0 && v > WARM_UP_FRAMES)
            o->frames = v;
        else if (std::strcmp(argv[i], "--rounds") == 0 && v > 0)
            o->rounds = v;
        else if (std::strcmp(argv[i], "--cpu") == 0 && v >= -1)
            o->cpu = v;
        else
            return false;
    }
    return i == argc;
}

const char *KernelName(int level)
{
    const char *const names[] = {"plain", "128-bit", "AVX2", "AVX-512"};
    return names[level];
}

}  // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!ParseOptions(argc, argv, &o)) {
        std::fprintf(stderr,
                     "usage: program_bench [--paced] [--frames N>%d] [--rounds N] [--cpu N|-1]\n",
                     WARM_UP_FRAMES);
        return 2;
    }
    int pinned;
    if (!PinTo(o.cpu, &pinned)) {
        std::fprintf(stderr, "program_bench: cannot run on CPU %d\n", o.cpu);
        return 1;
    }
    char dirs[3][32];
    for (int m = 0; m < 3; m++) {
        std::strcpy(dirs[m], "/tmp/qev-bench-XXXXXX");
        std::vector<uint8_t> file;
        if (!mkdtemp(dirs[m]) || !MapFile(m, &file) ||
            !WriteFile(std::string(dirs[m]) + "/qev.pcx", file)) {
            std::fprintf(stderr, "program_bench: cannot write the %s map\n", MAPS[m]);
            return 1;
        }
    }
    std::printf("{\"frames\": %d, \"rounds\": %d, \"cpu\": %d, \"paced\": %s, \"kernel\": \"%s\", "
                "\"runs\": [",
                o.frames, o.rounds, pinned, o.paced ? "true" : "false",
                KernelName(BuiltTables().fast.level));
    int status = 0;
    const char *separator = "\n";
    for (int r = 0; r < o.rounds && status == 0; r++) {
        for (int m = 0; m < 3 && status == 0; m++) {
            for (const char *pass : PASSES) {
                Run run;
                if (!RunDemo(dirs[m], pass, o.frames, o.paced, &run)) {
                    std::fprintf(stderr, "program_bench: the demo did not run (%s, %s)\n", MAPS[m],
                                 pass);
                    status = 1;
                    break;
                }
                std::printf("%s  {\"map\": \"%s\", \"pass\": \"%s\", \"round\": %d, "
                            "\"frame_us\": %.2f, \"fps\": %.1f}",
                            separator, MAPS[m], pass, r, run.frameMicroseconds,
                            run.framesPerSecond);
                separator = ",\n";
                std::fflush(stdout);
            }
        }
    }
    std::printf("\n]}\n");
    for (char *d : dirs) {
        std::remove((std::string(d) + "/qev.pcx").c_str());
        rmdir(d);
    }
    return status;
}
