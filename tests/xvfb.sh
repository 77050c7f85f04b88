# An X server of the test's own, and what it shows, sourced by the tests
# that need a real window. The caller sets $work and xvfb_pid= and kills
# $xvfb_pid when done.
#
# start_xvfb WIDTHxHEIGHT [ARG]... starts Xvfb on a free display (replacing
# one this test started before), with any further arguments, keeps its log
# in $work, and exports DISPLAY.
start_xvfb() {
    [ -n "$xvfb_pid" ] && { kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null || true; }
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp "${@:2}" 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
    export DISPLAY=":$(cat "$work/display")"
}

# hold_at_frame HOOK K COMMAND [ARGUMENT...] runs COMMAND in the background
# ($held_pid, its standard error in $work/errors) with the SDL test double
# HOOK preloaded, which saves frame K as the program drew it and holds the
# program once it has presented it; returns once it holds (30 s at most), with
# the frame as $work/frame.png. release_held lets the program end, and sets
# held_status to its exit status.
hold_at_frame() {
    local hook=$1 frame=$2
    shift 2
    rm -f "$work/ready" "$work/release" "$work/frame.bin"
    LD_PRELOAD="$hook" QEV_HOOK_SAVE_FRAME="$frame" QEV_HOOK_SAVE_PATH="$work/frame.bin" \
        QEV_HOOK_HOLD_READY="$work/ready" QEV_HOOK_HOLD_RELEASE="$work/release" \
        QEV_HOOK_QUIT_AFTER="$frame" "$@" 2>"$work/errors" &
    held_pid=$!
    for _ in $(seq 300); do [ -e "$work/ready" ] && break; sleep 0.1; done
    [ -e "$work/ready" ] || { echo "the program did not reach frame $frame"; cat "$work/errors"; exit 1; }
    convert -size 800x600 -depth 8 bgra:"$work/frame.bin" -alpha off "$work/frame.png"
}
release_held() {
    touch "$work/release"
    held_status=0
    wait "$held_pid" || held_status=$?
    held_pid=
}

# capture_until TRIES CHECK [ARGUMENT...] captures the screen as
# $work/screen.xwd and runs CHECK on it until CHECK succeeds, TRIES times at
# most, a fifth of a second apart: the server may still be drawing the
# presented frame. What CHECK printed the last time is in $shown.
capture_until() {
    local tries=$1
    shift
    for _ in $(seq "$tries"); do
        xwd -root -silent >"$work/screen.xwd"
        shown=$("$@") && return 0
        sleep 0.2
    done
    return 1
}

# window_equals GEOMETRY PICTURE: the capture's part GEOMETRY (WxH+X+Y),
# kept as $work/window.png, equals PICTURE pixel for pixel; prints how many
# pixels differ.
window_equals() {
    local differing
    convert "xwd:$work/screen.xwd" -crop "$1" +repage "$work/window.png"
    differing=$(compare -metric AE "$work/window.png" "$2" null: 2>&1) || true
    echo "$differing"
    [ "$differing" = 0 ]
}
