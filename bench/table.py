#!/usr/bin/env python3
"""Prints the speed tables from one run of the two benchmarks: shade_bench's
JSON output (the pass alone, hot and presented; the fastest repetition of
each case) and program_bench's (the real program under SDL's dummy driver;
per run the median frame, then the median over the interleaved rounds).

usage: table.py SHADE_BENCH.json PROGRAM_BENCH.json"""
import json
import statistics
import sys

MAPS = [("picture", "the default picture"), ("terrain", "the rough terrain"),
        ("noise", "noise")]


def processor():
    """The processor as /proc/cpuinfo and sysfs name it."""
    info = {}
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                key, _, value = line.partition(":")
                info.setdefault(key.strip(), value.strip())
    except OSError:
        return "an unknown processor"
    try:
        with open("/sys/devices/system/cpu/cpu0/cache/index3/size") as f:
            l3 = f.read().strip()
    except OSError:
        l3 = "unknown"
    flags = info.get("flags", "").split()
    simd = "AVX-512" if "avx512f" in flags else "AVX2" if "avx2" in flags else "SSE2"
    return (f"{info.get('model name', 'unknown')}, family {info.get('cpu family', '?')} "
            f"model {info.get('model', '?')}, L3 {l3}, widest vectors {simd}")


def ms(b):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0}[b["time_unit"]]
    return b["real_time"] * scale


def shade_figures(path):
    with open(path) as f:
        runs = json.load(f)
    figures = {}
    for b in runs["benchmarks"]:
        kind = b.get("aggregate_name")
        if kind == "min" or (kind in ("median", None) and b["run_name"] not in figures):
            figures[b["run_name"]] = b
    return runs, figures


def program_figures(path):
    with open(path) as f:
        runs = json.load(f)
    medians = {}
    for name, _ in MAPS:
        for passing in ("shade", "copy", "none"):
            these = [r for r in runs["runs"] if r["map"] == name and r["pass"] == passing]
            if these:
                medians[name, passing] = (statistics.median(r["frame_us"] for r in these),
                                          statistics.median(r["fps"] for r in these))
    return runs, medians


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    bench, figures = shade_figures(sys.argv[1])
    program, medians = program_figures(sys.argv[2])
    copy = {"hot": ms(figures["BM_CopyFrame/0"]), "presented": ms(figures["BM_CopyFrame/1"])}
    map_index = {"picture": 0, "noise": 1, "terrain": 2}

    def avx2(name, conditions):
        """The AVX2 kernel's mean over the three lights, in ms."""
        times = [ms(figures[f"BM_ShadeAvx2/{map_index[name]}/{light}/{conditions}"])
                 for light in range(3)]
        return sum(times) / len(times)

    print(f"On {processor()}; the program ran the {program['kernel']} kernel, pinned to CPU "
          f"{program['cpu']}, {program['rounds']} interleaved rounds of {program['frames']} "
          "frames.\n")
    print("| height map | hot | presented | in the program: pass | in the program: copy "
          "| pass ÷ copy |")
    print("|---|---|---|---|---|---|")
    for name, label in MAPS:
        shaded, copied = medians[name, "shade"][0], medians[name, "copy"][0]
        print(f"| {label} | {avx2(name, 0) * 1000:.0f} µs | {avx2(name, 1) * 1000:.0f} µs "
              f"| {shaded:.0f} µs | {copied:.0f} µs | {shaded / copied:.2f}× |")
    print(f"\nA user sees the in-program columns. Hot and presented are shade_bench's AVX2 "
          f"kernel, the mean of three lights' fastest repetitions; copying one frame there took "
          f"{copy['hot'] * 1000:.0f} µs hot and {copy['presented'] * 1000:.0f} µs presented. "
          f"In the program each figure is the median frame's lock to unlock, the median of "
          f"the rounds.\n")
    print("| height map | frames a second, shaded | with a copy in the pass's place "
          "| with the pass left out |")
    print("|---|---|---|---|")
    for name, label in MAPS:
        print(f"| {label} | {medians[name, 'shade'][1]:.0f} | {medians[name, 'copy'][1]:.0f} "
              f"| {medians[name, 'none'][1]:.0f} |")

    print(f"\nshade_bench alone, fastest of "
          f"{bench['benchmarks'][0].get('repetitions', 1)} repetitions:\n")
    print("| height map, light | plain pass | SSE2 | AVX2 hot | AVX2 ÷ copy, hot "
          "| AVX2 presented | AVX2 ÷ copy, presented |")
    print("|---|---|---|---|---|---|---|")
    for name, b in figures.items():
        if not name.startswith("BM_ShadeAvx2/") or not name.endswith("/0"):
            continue
        presented = figures[name[:-2] + "/1"]
        plain = figures[name.replace("Avx2", "Scalar")[:-2] + "/1"]
        sse2 = figures[name.replace("Avx2", "Sse2")[:-2] + "/1"]
        label = b.get("label", name).replace(" light ", ", ").replace(" hot", "")
        print(f"| {label} | {ms(plain):.2f} ms | {ms(sse2):.3f} ms | {ms(b):.3f} ms "
              f"| {ms(b) / copy['hot']:.2f}× | {ms(presented):.3f} ms "
              f"| {ms(presented) / copy['presented']:.2f}× |")
    print("\nThe plain pass and SSE2 columns are presented.")


main()
