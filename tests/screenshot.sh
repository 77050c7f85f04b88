#!/bin/bash
# Real-window test: runs the demo under Xvfb with SDL's X11 driver, holds it
# after frame K, and checks that a screenshot of the window equals frame K as
# the program drew it, pixel for pixel. Saves the screenshot as a PNG.
# usage: screenshot.sh DEMO HOOK PICTURE OUT.png
set -euo pipefail
demo=$1 hook=$2 picture=$3 out=$4
frame=${QEV_SCREENSHOT_FRAME:-40}

work=$(mktemp -d)
xvfb_pid=
demo_pid=
cleanup() {
    [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cp "$picture" "$work/qev.pcx"
. "$(dirname "$0")/xvfb.sh"
start_xvfb 800x600
# Blocks kept by the X11 libraries SDL loads and unloads cannot be told from
# the program's own in a sanitizer build; leaks are checked in the runs under
# the dummy driver.
export ASAN_OPTIONS=detect_leaks=0

(cd "$work" && SDL_VIDEODRIVER=x11 LD_PRELOAD="$hook" \
    QEV_HOOK_SAVE_FRAME="$frame" QEV_HOOK_SAVE_PATH="$work/frame.bin" \
    QEV_HOOK_HOLD_READY="$work/ready" QEV_HOOK_HOLD_RELEASE="$work/release" \
    QEV_HOOK_QUIT_AFTER="$frame" exec "$demo") &
demo_pid=$!
for _ in $(seq 300); do [ -e "$work/ready" ] && break; sleep 0.1; done
[ -e "$work/ready" ] || { echo "the demo did not reach frame $frame"; exit 1; }

convert -size 800x600 -depth 8 bgra:"$work/frame.bin" -alpha off "$work/frame.png"
# The server may still be drawing the presented frame: try a few times.
differing=unknown
for _ in $(seq 20); do
    xwd -root -silent > "$work/screen.xwd"
    convert "xwd:$work/screen.xwd" -crop 800x600+0+0 +repage "$work/screen.png"
    differing=$(compare -metric AE "$work/screen.png" "$work/frame.png" null: 2>&1 || true)
    [ "$differing" = "0" ] && break
    sleep 0.2
done
touch "$work/release"
status=0
wait "$demo_pid" || status=$?
demo_pid=

cp "$work/screen.png" "$out"
if [ "$differing" != "0" ]; then
    echo "the window differs from frame $frame in $differing pixels"
    exit 1
fi
if [ "$status" != "0" ]; then
    echo "the demo exited with status $status"
    exit 1
fi
echo "window equals frame $frame pixel for pixel; screenshot in $out"
