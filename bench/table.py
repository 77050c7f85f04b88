#!/usr/bin/env python3
"""Prints the speed table from shade_bench's JSON output (read from standard
input): the fastest repetition of each shading case, the AVX2 kernel hot and
in the program's conditions, each against copying one frame in the same
conditions (its fastest repetition too); then the copies and the median frame
rates of the whole program."""
import json
import sys

runs = json.load(sys.stdin)
figures = {}
for b in runs["benchmarks"]:
    kind = b.get("aggregate_name")
    if kind == "min" or (kind == "median" and b["run_name"] not in figures):
        figures[b["run_name"]] = b


def ms(b):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0}[b["time_unit"]]
    return b["real_time"] * scale


copy = {"hot": ms(figures["BM_CopyFrame/0"]), "presented": ms(figures["BM_CopyFrame/1"])}
cpu = runs["context"].get("mhz_per_cpu", 0)
print(f"One run, fastest of {runs['benchmarks'][0].get('repetitions', 1)} repetitions, "
      f"{runs['context'].get('num_cpus')} CPUs at {cpu} MHz. Hot: the same frame again and "
      f"again; presented: two frame copies between frames, as SDL's present makes, the "
      f"program's conditions.\n")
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
print(f"\nCopying one frame took {copy['hot']:.3f} ms hot and {copy['presented']:.3f} ms "
      "presented. The plain pass and SSE2 columns are presented.")
for name, b in figures.items():
    if name.startswith("BM_ProgramFrameLoop/"):
        print(f"The whole program under the dummy driver, {b.get('label', '')}: "
              f"{b.get('fps', 0):.0f} frames a second.")
