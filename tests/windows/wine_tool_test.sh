#!/bin/bash
# The Windows picture tool from the download, under Wine (fresh prefix, no
# display, nothing on the path but what the zip holds), against the Linux
# tool: for every image of the image fuzzer's seeds and a table of commands,
# refusals included, each run in a folder of its own holding the same
# files, the two end with the same status and the same messages and leave
# the same files, byte for byte. One image has a Greek name, outside
# Wine's ANSI code page (1252): it opens, and its output is named, only
# when names reach the tool and the system in UTF-16.
# Then Windows' own names, which Linux has no twin for: devices, the \\?\
# form, paths past 259 characters, arguments that are not valid UTF-16 (given
# through WIDERUN, widerun.exe), and the launcher's temporary folder a device.
# usage: wine_tool_test.sh ZIP LINUX_TOOL SEEDS_DIR [WIDERUN]
set -euo pipefail
zip=$1 linux_tool=$2 seeds=$3 widerun=${4:-}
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
# Folders whose paths, with a file's name, run past Windows' 259 characters.
long=$(printf 'f%.0s' $(seq 100))/$(printf 'g%.0s' $(seq 100))/$(printf 'h%.0s' $(seq 100))
mkdir -p "$inputs/$long"
cp "$inputs/grey.png" "$inputs/$long/grey.png"

failures=0 runs=0
# Fresh copies of the inputs for a run of each tool.
fresh_copies() {
    rm -rf "$work/linux" "$work/windows"
    cp -r "$inputs" "$work/linux"
    cp -r "$inputs" "$work/windows"
}
# The run $1 counted, and told when it found the problems $2.
tally() {
    runs=$((runs + 1))
    if [ -n "$2" ]; then
        echo "$1: ${2#; }"
        failures=$((failures + 1))
    fi
}

# One run of both tools in copies of the inputs; $1 names the run.
compare() {
    local name=$1
    shift
    fresh_copies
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
    tally "$name ($*)" "$problem"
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
compare "a long output path" convert grey.png "$long/out.pcx"
compare "a long input path" convert "$long/grey.png" out.pcx

# One run of the Windows tool alone, $2 onwards, in a copy of the inputs:
# it ends with status $1 and says $3 on standard error; the files are then
# those of the inputs after "convert grey.png $4" of the Linux tool (the
# inputs as they were when $4 is empty). $1 names the run.
expect_windows() {
    local name=$1 status=$2 message=$3 written=$4
    shift 4
    fresh_copies
    [ -z "$written" ] || (cd "$work/linux" && "$linux_tool" convert grey.png "$written")
    local got=0 problem=
    (cd "$work/windows" && wine "$@" >/dev/null 2>../windows.err) || got=$?
    [ "$got" = "$status" ] || problem="status $got, not $status"
    tr -d '\r' <"$work/windows.err" >"$work/windows.err.lf"
    if [ -n "$message" ]; then printf '%s\n' "$message"; fi | cmp -s - "$work/windows.err.lf" ||
        problem="$problem; it says \"$(cat "$work/windows.err.lf")\", not \"$message\""
    diff -r "$work/linux" "$work/windows" >"$work/files.diff" 2>&1 ||
        problem="$problem; its files differ: $(cat "$work/files.diff")"
    tally "$name" "$problem"
}

# Device names, in any case, with any extension and with the trailing
# spaces and dots Windows strips, are the devices, as NUL is, on both sides.
device="it is a character device, not a regular file"
for name in CON.pcx prn.PCX LPT1.png 'CONOUT$.pcx' 'con .pcx' COM3.x.pcx AUX.pcx NUL.png; do
    expect_windows "$name as the output" 1 "qev_heightmap: cannot write $name: $device" "" \
        "$tool" convert grey.png "$name"
done
for name in CON.png 'conin$' 'aux.gif. . ' LPT9.jpg 'Com1 .pcx' nul.pcx; do
    expect_windows "$name as the input" 1 "qev_heightmap: cannot read $name: $device" "" \
        "$tool" convert "$name" out.pcx
done

# Paths in the \\?\ form, the run's folder as drive Q: (at its root), and
# long ones.
ln -s "$work/windows" "$WINEPREFIX/dosdevices/q:"
expect_windows "the \\?\ form at a root" 0 "" out.pcx \
    "$tool" convert grey.png '\\?\q:\out.pcx'
expect_windows "a long path in the \\?\ form" 0 "" "$long/out.pcx" \
    "$tool" convert grey.png "\\\\?\\q:\\${long//\//\\}\\out.pcx"
expect_windows "a long path from a drive" 0 "" "$long/out.pcx" \
    "$tool" convert grey.png "q:\\${long//\//\\}\\out.pcx"

# A lone surrogate in a name is refused by name, before any work: neither
# the file whose name has U+FFFD in its place is read, nor one written.
if [ -n "$widerun" ]; then
    cp "$inputs/grey.png" "$inputs/a"$'\xef\xbf\xbd'".png"
    cp "$inputs/24.pcx" "$inputs/x"$'\xef\xbf\xbd'".pcx"
    windows_tool=$(winepath -w "$tool")
    surrogate="is not valid Unicode: it holds half of a UTF-16 surrogate pair (shown here as U+FFFD)"
    try="Try 'qev_heightmap --help' for more information."
    expect_windows "a lone surrogate in the input's name" 2 \
        "qev_heightmap: 'a"$'\xef\xbf\xbd'".png' $surrogate"$'\n'"$try" "" \
        "$widerun" "$windows_tool" convert 'a<D800>.png' out.pcx
    expect_windows "a lone surrogate in the output's name" 2 \
        "qev_heightmap: 'x"$'\xef\xbf\xbd'".pcx' $surrogate"$'\n'"$try" "" \
        "$widerun" "$windows_tool" convert grey.png 'x<D800>.pcx'
fi

# The launcher of the download names a temporary folder that is a device
# as TMP holds it, not as a path the system made of it (Wine's is garbled).
launcher=$(winepath -w "$work/qev_demo-windows/qev-demo.exe")
expect_windows "the launcher with TMP=NUL" 1 \
    "qev-demo: cannot use the temporary folder NUL (TMP): it is a character device, not a folder" \
    "" cmd /c "set TMP=NUL&& set TEMP=NUL&& $launcher grey.png"

[ "$failures" = 0 ] || fail "$failures runs differ from the Linux tool's"
echo "tool: passed, $runs runs alike"
