#!/usr/bin/env python3
"""Prints the README's speed table from shade_bench's JSON output (read from
standard input): the fastest repetition of each shading case, the speed-up of
the AVX2 kernel over the plain pass, and its cost against copying one frame
(its fastest repetition too); then the copy and the median frame rates of the
whole program."""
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


copy = ms(figures["BM_CopyFrame"])
cpu = runs["context"].get("mhz_per_cpu", 0)
print(f"One run, fastest of {runs['benchmarks'][0].get('repetitions', 1)} repetitions, "
      f"{runs['context'].get('num_cpus')} CPUs at {cpu} MHz:\n")
print("| height map, light | plain pass | AVX2 | speed-up | AVX2 ÷ frame copy |")
print("|---|---|---|---|---|")
for name, b in figures.items():
    if not name.startswith("BM_ShadeAvx2/"):
        continue
    plain = figures[name.replace("Avx2", "Scalar")]
    label = b.get("label", name).replace(" light ", ", ")
    print(f"| {label} | {ms(plain):.2f} ms | {ms(b):.3f} ms | {ms(plain) / ms(b):.1f}× "
          f"| {ms(b) / copy:.2f}× |")
print(f"\nCopying one frame took {copy:.3f} ms.")
for name, b in figures.items():
    if name.startswith("BM_ProgramFrameLoop/"):
        print(f"The whole program under the dummy driver, {b.get('label', '')}: "
              f"{b.get('fps', 0):.0f} frames a second.")
