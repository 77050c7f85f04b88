#!/usr/bin/env python3
"""Prints the speed tables from one run of the two benchmarks: shade_bench's
JSON output (the pass alone, hot and presented; the fastest repetition of
each case) and program_bench's (the real program under SDL's dummy driver;
per run the median frame, then the median over the interleaved rounds).

and, given them, path_bench's natively and as WebAssembly in Node.js (each
kernel frame by frame along the light's path; the median frame, the median
of the rounds).

and, given it (--watch), watch_bench.sh's and watch_page.mjs's: the cost of
watching, each way's share of a core and frames a second, next to the
floor, the program's pass and one frame's copy on the default picture at
60 frames a second (program_bench --paced's, from PACED.json, else the
unpaced run's).

usage: table.py SHADE_BENCH.json PROGRAM_BENCH.json [PATH_NATIVE.json PATH_WASM.json]
                [--watch WATCH.json [--floor PACED.json]]"""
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


KERNELS = {"plain": "Scalar", "128-bit": "128", "AVX2": "Avx2", "AVX-512": "Avx512"}
MAP_ARGS = {"picture": 0, "noise": 1, "terrain": 2}
ON_THE_PATH = 3


def shade_ms(figures, kernel, name, light, conditions):
    """A shading case's fastest repetition in ms, or None where it did not run."""
    b = figures.get(f"BM_Shade{kernel}/{MAP_ARGS[name]}/{light}/{conditions}")
    return None if b is None or b.get("error_occurred") else ms(b)


def shown(t, digits=3):
    return "—" if t is None else f"{t:.{digits}f} ms"


def path_table(native_path, wasm_path):
    """The 128-bit kernel natively and as WebAssembly beside AVX2 and AVX-512."""
    runs = {}
    for path in (native_path, wasm_path):
        with open(path) as f:
            run = json.load(f)
        runs[run["where"]] = {k["kernel"]: k for k in run["kernels"]}
    native, wasm = runs["native"], runs["wasm"]

    def us(kernels, kernel, name):
        k = kernels.get(kernel)
        return None if k is None else k[name]

    def shown_us(t):
        return "—" if t is None else f"{t:.0f} µs"

    print("\npath_bench, in the same run: the median frame along the light's path (400 frames, "
          "5 interleaved rounds), natively and as WebAssembly SIMD in Node.js:\n")
    print("| height map | 128-bit, native | 128-bit, WebAssembly | AVX2 | AVX-512 "
          "| native ÷ AVX2 | WebAssembly ÷ AVX2 | lookup, native | lookup, WebAssembly |")
    print("|---|---|---|---|---|---|---|---|---|")
    for name, label in MAPS:
        avx2 = us(native, "AVX2", name)
        row = [us(native, "128-bit", name), us(wasm, "128-bit", name), avx2,
               us(native, "AVX-512", name)]
        ratios = ["—" if avx2 is None else f"{t / avx2:.2f}×" for t in row[:2]]
        print(f"| {label} | " + " | ".join(shown_us(t) for t in row) + " | "
              + " | ".join(ratios) + f" | {shown_us(us(native, 'lookup', name))} "
              f"| {shown_us(us(wasm, 'lookup', name))} |")


FLOOR_HZ = 60


def watch_table(path, medians, paced):
    """Each way of watching against the floor: the pass and a copy at 60 Hz."""
    floor_us = medians["picture", "shade"][0] + medians["picture", "copy"][0]
    caches = "paced" if paced else "unpaced"
    floor = floor_us * FLOOR_HZ / 1e6 * 100
    ways = []
    with open(path) as f:
        for line in f:
            if line.strip():
                ways.append(json.loads(line))
    seconds = sorted({w["seconds"] for w in ways})
    print(f"\nThe cost of watching (watch_bench.sh, watch_page.mjs): each way paced as a user "
          f"runs it, on Xvfb, measured over {'/'.join(str(s) for s in seconds)} s: the share of "
          f"one core over every process involved, and the frames a second. The floor is the "
          f"program's pass and one frame's copy in the program ({floor_us:.0f} µs on the "
          f"default picture, {caches}) at {FLOOR_HZ} frames a second: {floor:.2f} % of a "
          f"core.\n")
    print("| way of watching | frames a second | share of a core | × floor |")
    print("|---|---|---|---|")
    for w in ways:
        fps = "—" if w["fps"] is None else f"{w['fps']:.1f}"
        print(f"| {w['way']} | {fps} | {w['share']:.1f} % | {w['share'] / floor:.0f}× |")


def main():
    watch = floor = None
    for option in ("--watch", "--floor"):
        if option in sys.argv:
            at = sys.argv.index(option)
            if at + 1 >= len(sys.argv):
                sys.exit(__doc__)
            if option == "--watch":
                watch = sys.argv[at + 1]
            else:
                floor = sys.argv[at + 1]
            del sys.argv[at:at + 2]
    if len(sys.argv) not in (3, 5):
        sys.exit(__doc__)
    bench, figures = shade_figures(sys.argv[1])
    program, medians = program_figures(sys.argv[2])
    copy = {"hot": ms(figures["BM_CopyFrame/0"]), "presented": ms(figures["BM_CopyFrame/1"])}
    kernel = KERNELS[program["kernel"]]

    print(f"On {processor()}; the program ran the {program['kernel']} kernel, pinned to CPU "
          f"{program['cpu']}, {program['rounds']} interleaved rounds of {program['frames']} "
          "frames.\n")
    print("| height map | hot | presented | in the program: pass | in the program: copy "
          "| pass ÷ copy |")
    print("|---|---|---|---|---|---|")
    for name, label in MAPS:
        shaded, copied = medians[name, "shade"][0], medians[name, "copy"][0]
        hot = shade_ms(figures, kernel, name, ON_THE_PATH, 0)
        presented = shade_ms(figures, kernel, name, ON_THE_PATH, 1)
        print(f"| {label} | {hot * 1000:.0f} µs | {presented * 1000:.0f} µs "
              f"| {shaded:.0f} µs | {copied:.0f} µs | {shaded / copied:.2f}× |")
    print(f"\nA user sees the in-program columns: the program's own frame loop, each figure "
          f"the median frame's lock to unlock, the median of the rounds. Hot and presented are "
          f"shade_bench's, the same kernel along the light's path, the fastest of "
          f"{bench['benchmarks'][0].get('repetitions', 1)} repetitions; copying one frame there "
          f"took {copy['hot'] * 1000:.0f} µs hot and {copy['presented'] * 1000:.0f} µs "
          f"presented.\n")
    print("| height map | frames a second, shaded | with a copy in the pass's place "
          "| with the pass left out |")
    print("|---|---|---|---|")
    for name, label in MAPS:
        print(f"| {label} | {medians[name, 'shade'][1]:.0f} | {medians[name, 'copy'][1]:.0f} "
              f"| {medians[name, 'none'][1]:.0f} |")

    print("\nshade_bench alone, every kernel, at three lights and along the path:\n")
    print("| height map, light | plain pass | 128-bit | AVX2 hot | AVX2 presented | AVX-512 hot "
          "| AVX-512 presented | presented ÷ copy |")
    print("|---|---|---|---|---|---|---|---|")
    for name, _ in MAPS:
        for light in range(4):
            b = figures[f"BM_Shade128/{MAP_ARGS[name]}/{light}/0"]
            label = b.get("label", "").replace(" light ", ", ").replace(" hot", "")
            row = [shade_ms(figures, "Scalar", name, light, 1),
                   shade_ms(figures, "128", name, light, 1),
                   shade_ms(figures, "Avx2", name, light, 0),
                   shade_ms(figures, "Avx2", name, light, 1),
                   shade_ms(figures, "Avx512", name, light, 0),
                   shade_ms(figures, "Avx512", name, light, 1)]
            ratio = shade_ms(figures, kernel, name, light, 1) / copy["presented"]
            print(f"| {label} | {shown(row[0], 2)} | "
                  + " | ".join(shown(t) for t in row[1:]) + f" | {ratio:.2f}× |")
    print(f"\nThe plain pass and 128-bit columns are presented; the ratio is the "
          f"{program['kernel']} kernel's.")
    if len(sys.argv) == 5:
        path_table(sys.argv[3], sys.argv[4])
    if watch:
        watch_table(watch, program_figures(floor)[1] if floor else medians, floor is not None)


main()
