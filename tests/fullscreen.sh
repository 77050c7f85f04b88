#!/bin/bash
# qev-demo --fullscreen under Xvfb, with openbox and with no window manager:
# a capture of the whole screen is black but for the demo's frame, at the
# largest whole scale that fits the monitor the pointer is on, centred on
# it; the window is titled and classed qev-demo, and the pointer over it is
# hidden. Each of Escape, F11, q and the window manager's close ends the run
# with status 0, leaving no process and no folder, the pointer shown again. With a library that cannot scale (the compatibility layer
# with its setting's name changed, standing in for the classic SDL 1.2), the
# launcher says so once and shows the frame at 1 x, centred.
# usage: fullscreen.sh LAUNCHER HOOK CURSORPROBE
set -euo pipefail
launcher=$1 hook=$2 cursorprobe=$3
frame=12

. "$(dirname "$0")/xvfb.sh"
make_work
export HOME=$work
mkdir "$work/tmp"
export TMPDIR=$work/tmp

# The window manager, once it has taken the screen.
start_openbox() {
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return
        sleep 0.1
    done
    echo "openbox did not start"
    cat "$work/openbox.log"
    exit 1
}

# check WM SCREEN POINTER SCALE LEFT TOP END: on a screen of SCREEN, the
# pointer at POINTER (X,Y), with WM (openbox or none), the frame shows SCALE
# times at LEFT, TOP; END (a key, or "close") ends it. It says $said
# (nothing by default).
check() {
    local wm=$1 screen=$2 pointer=$3 scale=$4 left=$5 top=$6 end=$7
    local what="$wm $screen, pointer at $pointer, $end"
    wm_pid=
    start_xvfb "$screen" -br
    xdotool mousemove "${pointer%,*}" "${pointer#*,}"
    [ "$wm" = openbox ] && start_openbox
    start_held "$hook" $frame "$work" "$launcher" --fullscreen
    wait_held "$what" $frame "$work"
    local children
    children=$(pgrep -P "$held_pid" | tr '\n' ' ')
    local window
    window=$(xwininfo -root -tree | grep '("qev-demo" "qev-demo")' | head -1 | awk '{print $1}')
    [ -n "$window" ] || { echo "$what: no window of class qev-demo"; xwininfo -root -tree; exit 1; }
    local names
    names=$(xprop -id "$window" WM_NAME _NET_WM_STATE)
    [[ "$names" == 'WM_NAME(STRING) = "qev-demo"'* ]] ||
        { echo "$what: the window's names: $names"; exit 1; }
    convert "$work/frame.png" -filter point -scale "$((100 * scale))%" "$work/scaled.png"
    convert -size "$screen" xc:black "$work/scaled.png" -geometry "+$left+$top" -composite \
        "$work/expected.png"
    local equal=0
    capture_until 20 window_equals "$screen+0+0" "$work/expected.png" || equal=$?
    local pointer_shown
    pointer_shown=$("$cursorprobe")
    touch "$work/release"
    [ "$equal" = 0 ] ||
        { echo "$what: the screen differs from frame $frame at $scale x, +$left+$top, in $shown pixels"; exit 1; }
    [ "$pointer_shown" = 0 ] || { echo "$what: the pointer shows ($pointer_shown pixels)"; exit 1; }
    if [ "$end" = close ]; then
        wmctrl -c qev-demo
    else
        xdotool key "$end"
    fi
    wait_gone "$held_pid" "$what"
    held_pid=
    [ "$status" = 0 ] || { echo "$what: status $status"; cat "$work/errors"; exit 1; }
    # shellcheck disable=SC2086
    nothing_left "$what" $children
    pointer_shown=$("$cursorprobe")
    [ "$pointer_shown" -gt 0 ] || { echo "$what: the pointer is still hidden once it ended"; exit 1; }
    [ "$(cat "$work/errors")" = "${said:-}" ] || { echo "$what: said"; cat "$work/errors"; exit 1; }
    [ -n "$wm_pid" ] && { kill "$wm_pid"; wait "$wm_pid" 2>/dev/null || true; }
    echo "$what: frame $frame at $scale x, +$left+$top, no pointer; ended with status 0, nothing left, the pointer back"
}

#     wm      screen    pointer   scale left top end
check none    1920x1080 960,540   1     560  240 Escape
check none    2560x1440 100,100   2     480  120 q
check openbox 3840x2160 1920,1080 3     720  180 F11
check openbox 2560x1440 10,10     2     480  120 close
check openbox 1920x1200 960,600   2     160  0   Escape

library=$(ldd "$(dirname "$launcher")/qev_demo_linux" | awk '/libSDL-1.2.so.0/ {print $3}')
if grep -q SDL12COMPAT_WINDOW_SCALING "$library"; then
    mkdir "$work/classic"
    perl -0777 -pe 's/SDL12COMPAT_WINDOW_SCALING/SDL12COMPAT_WINDOW_SCALINX/g' "$library" \
        >"$work/classic/libSDL-1.2.so.0"
    said="qev-demo: the demo runs on the classic SDL 1.2 library, which cannot scale its frame: it is shown at 800 x 600, centred" \
        LD_LIBRARY_PATH=$work/classic check none 2560x1440 100,100 1 880 420 Escape
    said="qev-demo: the demo runs on the classic SDL 1.2 library, which cannot scale its frame: it is shown at 800 x 600, centred" \
        LD_LIBRARY_PATH=$work/classic check openbox 3840x2160 1920,1080 1 1520 780 q
else
    echo "the demo runs on the classic SDL 1.2: the frame is at 1 x on every screen"
fi
