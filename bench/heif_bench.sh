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
# The machine may be shared: each photo is timed in rounds, the two
# commands one after the other in each (hyperfine, five runs each), and the
# ratio taken within each round; the median round is reported.
for photo in "$grid" "$single"; do
    name=$(basename "$photo" .heic)
    for round in 1 2 3 4 5; do
        hyperfine -N --warmup 1 --runs 5 --export-json "$work/$name-$round.json" \
            "$tool convert $photo $work/$name.pcx" \
            "heif-convert $photo $work/$name.y4m" >/dev/null
    done
    python3 - "$work/$name" "$name" <<'PY'
import json, sys
rounds = []
for r in range(1, 6):
    tool, native = (x["mean"] for x in json.load(open(f"{sys.argv[1]}-{r}.json"))["results"])
    rounds.append((tool / native, tool, native))
rounds.sort()
ratio, tool, native = rounds[len(rounds) // 2]
print(f"{sys.argv[2]}: convert {tool * 1000:.0f} ms, heif-convert to Y4M {native * 1000:.0f} ms: "
      f"{ratio:.2f} times (the median of the rounds' {', '.join(f'{r[0]:.2f}' for r in rounds)}; "
      f"goal: at most 1.2)")
PY
done
