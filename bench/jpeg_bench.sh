#!/bin/bash
# How long the picture tool takes to convert a large photo (8000 x 6000, a
# colour JPEG), against djpeg decoding the same file at 1/8 of its size in
# grey: the least any conversion of it must do. The goal is at most 1.5
# times djpeg's time. The photo is made here, by ImageMagick, once.
# usage: jpeg_bench.sh TOOL WORK_FOLDER
set -euo pipefail
tool=$1 work=$2
for program in hyperfine djpeg convert; do
    command -v "$program" >/dev/null ||
        { echo "jpeg_bench: needs $program (scripts/install-deps.sh --test)" >&2; exit 1; }
done
mkdir -p "$work"
photo=$work/photo-8000x6000.jpg
if [ ! -s "$photo" ]; then
    echo "making $photo"
    convert -size 1000x750 -seed 7 plasma:fractal -resize '8000x6000!' -attenuate 0.4 \
        -seed 7 +noise Gaussian -quality 90 "$photo"
fi
hyperfine -N --warmup 2 --runs 15 --export-json "$work/jpeg_bench.json" \
    "$tool convert $photo $work/photo.pcx" \
    "djpeg -scale 1/8 -grayscale -outfile $work/photo-eighth.pgm $photo"
python3 - "$work/jpeg_bench.json" <<'PY'
import json, sys
tool, djpeg = (r["mean"] for r in json.load(open(sys.argv[1]))["results"])
ratio = tool / djpeg
print(f"convert {tool * 1000:.0f} ms, djpeg -scale 1/8 -grayscale {djpeg * 1000:.0f} ms: "
      f"{ratio:.2f} times (goal: at most 1.5)")
PY
