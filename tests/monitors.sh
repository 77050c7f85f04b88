#!/bin/bash
# qev-demo on two monitors of different sizes, side by side on one screen
# (Xorg's dummy driver, with monitors set by xrandr --setmonitor, which
# Xvfb ignores): full screen fills the monitor the pointer is on, the frame
# at the largest whole scale that fits that monitor; the window opens
# centred on that monitor, at the scale that fits it. A capture shows the
# demo's frame, each pixel repeated. Needs root, for Xorg.
# usage: monitors.sh LAUNCHER HOOK
set -euo pipefail
launcher=$1 hook=$2
frame=15

. "$(dirname "$0")/xvfb.sh"
if ! xorg_dummy_runs; then
    echo "skipped: it needs root, Xorg and its dummy driver (xserver-xorg-video-dummy)"
    exit 0
fi
make_work
export HOME=$work
mkdir "$work/tmp"
export TMPDIR=$work/tmp
start_xorg_dummy 4480x1440
xrandr --setmonitor LEFT 2560/677x1440/381+0+0 DUMMY0 >/dev/null
xrandr --setmonitor RIGHT 1920/508x1080/286+2560+0 none >/dev/null
[ "$(xrandr --listmonitors | head -1)" = "Monitors: 2" ] || { echo "the monitors were not set"; xrandr --listmonitors; exit 1; }

# check HOW POINTER WINDOW SCALE FRAME: shown as HOW (--fullscreen, or the
# window), the pointer at POINTER (X,Y), the window the launcher shows is at
# WINDOW (WxH+X+Y) and the frame in it SCALE times the demo's, at FRAME
# (+X+Y on the screen).
check() {
    local how=$1 pointer=$2 window=$3 scale=$4 at=$5 what="${1:-the window}, the pointer at $2"
    xdotool mousemove "${pointer%,*}" "${pointer#*,}"
    # shellcheck disable=SC2086
    hold_at_frame "$hook" $frame "$launcher" $how
    local top
    top=$(xwininfo -root -tree | grep '("qev-demo" "qev-demo")' | head -1 | grep -o '[0-9]*x[0-9]*+[0-9]*+[0-9]*' | head -1)
    convert "$work/frame.png" -filter point -scale "$((100 * scale))%" "$work/scaled.png"
    local size
    size=$(identify -format %wx%h "$work/scaled.png")
    local equal=0
    capture_until 20 window_equals "$size$at" "$work/scaled.png" || equal=$?
    release_held
    [ "$top" = "$window" ] || { echo "$what: the window is at ${top:-none}, expected $window"; exit 1; }
    [ "$equal" = 0 ] || { echo "$what: the screen at $size$at differs from frame $frame at $scale x in $shown pixels"; exit 1; }
    [ "$held_status" = 0 ] && [ ! -s "$work/errors" ] || { echo "$what: status $held_status"; cat "$work/errors"; exit 1; }
    echo "$what: the window at $window, the frame at $scale x at $at"
}

#     how          pointer   window              scale frame
check --fullscreen 3000,500  1920x1080+2560+0    1     +3120+240
check --fullscreen 100,100   2560x1440+0+0       2     +480+120
check ""           4000,1000 800x600+3120+240    1     +3120+240
check ""           1200,700  1600x1200+480+120   2     +480+120
