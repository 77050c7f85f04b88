# An X server of the test's own, and what it shows, sourced by the tests
# that need a real window. The caller runs make_work first, or sets $work
# and xvfb_pid= and kills $xvfb_pid when done.
#
# make_work makes $work, a folder of the test's own, removed when the test
# ends, with the processes it started that still run ($held_pid, $wm_pid,
# $xvfb_pid). Blocks kept by the X11 libraries cannot be told from the
# program's own in a sanitizer build: leaks are checked in the runs under
# the dummy driver.
make_work() {
    work=$(mktemp -d)
    xvfb_pid=
    held_pid=
    wm_pid=
    trap remove_work EXIT
    export ASAN_OPTIONS=detect_leaks=0
}
remove_work() {
    local pid
    for pid in "$held_pid" "$wm_pid" "$xvfb_pid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}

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

# held_environment HOOK K DIR prints the environment, as NAME=VALUE words,
# under which the SDL test double HOOK, preloaded, saves frame K as the
# program drew it as DIR/frame.bin and holds the program once it has
# presented it: DIR/ready appears then, and DIR/release lets it go on.
held_environment() {
    echo "LD_PRELOAD=$1 QEV_HOOK_SAVE_FRAME=$2 QEV_HOOK_SAVE_PATH=$3/frame.bin" \
        "QEV_HOOK_HOLD_READY=$3/ready QEV_HOOK_HOLD_RELEASE=$3/release"
}

# start_held HOOK K DIR COMMAND [ARGUMENT...] runs COMMAND in the
# background ($held_pid, its standard error in $work/errors) in
# held_environment's, DIR cleared of what an earlier run left.
start_held() {
    local hook=$1 frame=$2 dir=$3
    shift 3
    rm -f "$dir/ready" "$dir/release" "$dir/frame.bin" "$dir/frame.png"
    # shellcheck disable=SC2046
    env $(held_environment "$hook" "$frame" "$dir") "$@" 2>"$work/errors" &
    held_pid=$!
}

# wait_held WHAT K DIR returns once the program holds at frame K (30 s at
# most), with the frame as DIR/frame.png; else says WHAT did not reach it
# and exits.
wait_held() {
    local what=$1 frame=$2 dir=$3
    for _ in $(seq 300); do [ -e "$dir/ready" ] && break; sleep 0.1; done
    [ -e "$dir/ready" ] || {
        echo "$what: the program did not reach frame $frame"
        cat "$work/errors"
        exit 1
    }
    convert -size 800x600 -depth 8 bgra:"$dir/frame.bin" -alpha off "$dir/frame.png"
}

# hold_at_frame HOOK K COMMAND [ARGUMENT...] runs COMMAND held at frame K
# (start_held, with the files in $work) and returns once it holds, with the
# frame as $work/frame.png; released (release_held), it ends after that
# frame, and held_status is its exit status.
hold_at_frame() {
    local hook=$1 frame=$2
    shift 2
    start_held "$hook" "$frame" "$work" env QEV_HOOK_QUIT_AFTER="$frame" "$@"
    wait_held "$(basename "$1")" "$frame" "$work"
}
release_held() {
    touch "$work/release"
    held_status=0
    wait "$held_pid" || held_status=$?
    held_pid=
}

# wait_gone PID WHAT: PID, a child of this shell, ends within 10 s; sets
# $status to its exit status, else says WHAT is still running and exits.
wait_gone() {
    status=running
    for _ in $(seq 100); do
        kill -0 "$1" 2>/dev/null || { status=0; wait "$1" || status=$?; return; }
        sleep 0.1
    done
    echo "$2: still running"
    exit 1
}

# nothing_left WHAT PID...: none of the processes is running and the
# temporary folder, $TMPDIR, is empty.
nothing_left() {
    local what=$1 pid
    shift
    for pid in "$@"; do
        ! kill -0 "$pid" 2>/dev/null || { echo "$what: process $pid is left"; exit 1; }
    done
    [ -z "$(ls -A "$TMPDIR")" ] || { echo "$what: left in the temporary folder:"; ls -A "$TMPDIR"; exit 1; }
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

# xorg_dummy_runs: this test may start Xorg with the dummy video driver
# (root, Xorg and xserver-xorg-video-dummy).
xorg_dummy_runs() {
    [ "$(id -u)" = 0 ] && command -v Xorg >/dev/null && [ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ]
}

# start_xorg_dummy WIDTHxHEIGHT starts Xorg with the dummy video driver on a
# free display, its screen WIDTH x HEIGHT, in place of Xvfb ($xvfb_pid, and
# DISPLAY exported): unlike Xvfb it takes monitors set by xrandr
# --setmonitor. Root only; its configuration and log are kept in $work.
start_xorg_dummy() {
    local width=${1%x*} height=${1#*x}
    [ -n "$xvfb_pid" ] && { kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null || true; }
    mkdir -p "$work/xorg.d"
    cat >"$work/xorg.conf" <<EOF_CONF
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "$1" 250 $width $((width + 8)) $((width + 40)) $((width + 120)) $height $((height + 3)) $((height + 13)) $((height + 20))
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual $width $height
    Modes "$1"
  EndSubSection
EndSection
EOF_CONF
    rm -f "$work/display"
    Xorg -displayfd 3 -noreset -nolisten tcp -novtswitch -sharevts -config "$work/xorg.conf" \
        -configdir "$work/xorg.d" -logfile "$work/xorg.log" 3>"$work/display" >"$work/xorg.out" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || { echo "Xorg did not start"; cat "$work/xorg.out"; exit 1; }
    export DISPLAY=":$(cat "$work/display")"
    local size
    size=$(xdpyinfo | awk '/dimensions:/ {print $2}')
    [ "$size" = "$1" ] || { echo "Xorg's screen is $size, not $1"; exit 1; }
}
