#!/bin/bash
# Real-window test: runs the demo under Xvfb with SDL's X11 driver, holds it
# after frame K, and checks that a screenshot of the window equals frame K as
# the program drew it, pixel for pixel. Saves the screenshot as a PNG.
# usage: screenshot.sh DEMO HOOK PICTURE OUT.png
set -euo pipefail
demo=$(realpath "$1") hook=$(realpath "$2") picture=$3 out=$(realpath "$4")
frame=${QEV_SCREENSHOT_FRAME:-40}

. "$(dirname "$0")/xvfb.sh"
make_work
cp "$picture" "$work/qev.pcx"
start_xvfb 800x600

# The demo reads ./qev.pcx.
cd "$work"
SDL_VIDEODRIVER=x11 hold_at_frame "$hook" "$frame" "$demo"
equal=0
capture_until 20 window_equals 800x600+0+0 "$work/frame.png" || equal=$?
release_held

cp "$work/window.png" "$out"
if [ "$equal" != 0 ]; then
    echo "the window differs from frame $frame in $shown pixels"
    exit 1
fi
if [ "$held_status" != 0 ]; then
    echo "the demo exited with status $held_status"
    cat "$work/errors"
    exit 1
fi
echo "window equals frame $frame pixel for pixel; screenshot in $out"
