#!/bin/bash
# How long the picture tool takes to convert an iPhone-sized HEIC (4032 x
# 3024), against libheif's own heif-convert decoding the same file to Y4M:
# a grid of 512 x 512 tiles as iPhones write them (qev_makeheifgrid), and
# the same picture as one HEVC picture (heif-enc). The goal is at most 1.2
# times heif-convert's time. The photos are made here, once.
# usage: heif_bench.sh TOOL MAKEHEIFGRID WORK_FOLDER
set -euo pipefail
tool=$1 makegrid=$2 work=$3
for program in hyperfine heif-convert heif-enc convert; do
    command -v "$program" >/dev/null ||
        { echo "heif_bench: needs $program (scripts/install-deps.sh --test)" >&2; exit 1; }
done
mkdir -p "$work"
grid=$work/grid-4032x3024.heic single=$work/single-4032x3024.heic
[ -s "$grid" ] || { echo "making $grid"; "$makegrid" "$grid"; }
if [ ! -s "$single" ]; then
    echo "making $single"
    convert -size 1008x756 -seed 7 plasma:fractal -resize '4032x3024!' -attenuate 0.4 \
        -seed 7 +noise Gaussian -depth 8 "$work/photo.png"
    heif-enc -q 90 -o "$single" "$work/photo.png" >/dev/null
fi
for photo in "$grid" "$single"; do
    name=$(basename "$photo" .heic)
    hyperfine -N --warmup 2 --runs 10 --export-json "$work/$name.json" \
        "$tool convert $photo $work/$name.pcx" \
        "heif-convert $photo $work/$name.y4m"
    python3 - "$work/$name.json" "$name" <<'PY'
import json, sys
tool, native = (r["mean"] for r in json.load(open(sys.argv[1]))["results"])
print(f"{sys.argv[2]}: convert {tool * 1000:.0f} ms, heif-convert to Y4M {native * 1000:.0f} ms: "
      f"{tool / native:.2f} times (goal: at most 1.2)")
PY
done
