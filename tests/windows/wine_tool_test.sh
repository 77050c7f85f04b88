#!/bin/bash
# The Windows picture tool from the download, under Wine (fresh prefix, no
# display, nothing on the path but what the zip holds), against the Linux
# tool: for every image of the image fuzzer's seeds and a table of commands,
# refusals included, each run in a folder of its own holding the same
# files, the two end with the same status and the same messages and leave
# the same files, byte for byte. One image has a Greek name, outside
# Wine's ANSI code page (1252): it opens, and its output is named, only
# when names reach the tool and the system in UTF-16.
# usage: wine_tool_test.sh ZIP LINUX_TOOL SEEDS_DIR
set -euo pipefail
zip=$1 linux_tool=$2 seeds=$3
case_=tool
. "$(dirname "$0")/wine_common.sh"
[ -x "$linux_tool" ] || fail "there is no native picture tool $linux_tool to compare with (make compile)"

(cd "$work" && cmake -E tar xf "$zip")
tool="$work/qev_demo-windows/qev_heightmap.exe"
[ -f "$tool" ] || fail "the zip has no qev_demo-windows/qev_heightmap.exe"
# No display: the tool needs none.
unset DISPLAY
start_prefix
export PATH=/usr/bin:/bin

# The inputs: each seed without the fuzzer's option bytes, and the damaged.
inputs="$work/inputs"
mkdir "$inputs"
for seed in "$seeds"/*; do
    tail -c +5 "$seed" >"$inputs/$(basename "$seed")"
done
cp "$inputs/interlaced-transparent.gif" "$inputs/Ωμέγα.gif"
cp "$inputs/grey.jpg" "$inputs/Photo été.jpg"
: >"$inputs/empty.png"
echo "not a picture" >"$inputs/notes.txt"
head -c 60 "$inputs/grey.png" >"$inputs/cut.png"
# A BMP header that claims 20000 x 20000 pixels, past the size limits.
printf 'BM\x36\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x20\x4e\0\0\x20\x4e\0\0\x01\0\x18\0%024d' 0 |
    tr '0' '\0' >"$inputs/huge.bmp"
mkdir "$inputs/folder.pcx"

# One run of both tools in copies of the inputs; $1 names the run.
failures=0 runs=0
compare() {
    local name=$1
    shift
    rm -rf "$work/linux" "$work/windows"
    cp -r "$inputs" "$work/linux"
    cp -r "$inputs" "$work/windows"
    local linux_status=0 windows_status=0
    (cd "$work/linux" && "$linux_tool" "$@" >../linux.out 2>../linux.err) || linux_status=$?
    (cd "$work/windows" && wine "$tool" "$@" >../windows.out 2>../windows.err) ||
        windows_status=$?
    local problem=
    [ "$linux_status" = "$windows_status" ] ||
        problem="status $windows_status, not $linux_status as on Linux"
    tr -d '\r' <"$work/windows.err" >"$work/windows.err.lf"
    tr -d '\r' <"$work/windows.out" >"$work/windows.out.lf"
    cmp -s "$work/linux.err" "$work/windows.err.lf" ||
        problem="$problem; its messages differ:
$(diff "$work/linux.err" "$work/windows.err.lf" || true)"
    cmp -s "$work/linux.out" "$work/windows.out.lf" || problem="$problem; its output differs"
    diff -r "$work/linux" "$work/windows" >"$work/files.diff" 2>&1 ||
        problem="$problem; it leaves other files: $(cat "$work/files.diff")"
    runs=$((runs + 1))
    if [ -n "$problem" ]; then
        echo "$name ($*): ${problem#; }"
        failures=$((failures + 1))
    fi
}

for image in "$inputs"/*; do
    [ -f "$image" ] || continue
    name=$(basename "$image")
    compare "convert $name" convert "$name" out.pcx
    compare "convert $name to PNG, without the band" convert --no-band "$name" out.png
done
while IFS='|' read -r name arguments; do
    # shellcheck disable=SC2086  # the table's arguments are words
    compare "$name" $arguments
done <<'EOF'
the options together|convert --fit --blur 3 --invert --floor 10 --ceiling 200 grey.png out.pcx
fill without the band|convert --fill --no-band 24.bmp out.pcx
the band named|convert --band --fit 8.pgm out.pcx
a preview frame|preview --frame 7 grey.jpg frame.png
a demo picture previewed|preview --frame 3 24.pcx frame.png
a preview reshaped|preview --fit --invert --frame 2 grey.jpg frame.png
an animated preview|preview --frames 1..5 --step 2 --fps 10 grey2.png frames.gif
a WebP clip|preview --frames 1..5 --step 2 --fps 10 grey2.png frames.webp
the default picture|make qev.pcx
the default picture over one|make 24.pcx
into a missing folder|convert grey.png missing/out.pcx
over a folder|convert grey.png folder.pcx
over the input|convert 24.pcx 24.pcx
a missing input|convert nothing.png out.pcx
a folder as the input|convert folder.pcx out.pcx
no command|
an unknown command|frob
a bad option|convert --bogus grey.png out.pcx
a bad value|convert --blur 101 grey.png out.pcx
a missing value|convert grey.png out.pcx --floor
floor above ceiling|convert --floor 9 --ceiling 3 grey.png out.pcx
a bad output kind|convert grey.png out.bmp
frames into a PNG|preview --frames 1..3 grey.png out.png
help|--help
version|--version
EOF
# The Greek name as an output, too.
compare "a Greek output name" convert grey.png "Ωμέγα.pcx"

[ "$failures" = 0 ] || fail "$failures runs differ from the Linux tool's"
echo "tool: passed, $runs runs alike"
