# What the Wine tests share, sourced by each: a scratch folder $work with the
# run's folder $work/run, its own Xvfb display and a fresh Wine prefix, all
# gone when the test ends; fail, the dialog and window probes, the check of
# a window's frames, and waiting for the program started in the background
# as $demo_pid. Windows programs run through the build's emulator,
# QEV_EMULATOR (Wine itself by default).
wine() { command "${QEV_EMULATOR:-wine}" "$@"; }
work=$(mktemp -d)
xvfb_pid=
demo_pid=
cleanup() {
    [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null || true
    WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "$case_: $1"
    [ -f "$work/run/log.txt" ] && { echo "--- call log"; cat "$work/run/log.txt"; }
    exit 1
}
mkdir "$work/run"
. "$(dirname "${BASH_SOURCE[0]}")/../xvfb.sh"

# A fresh prefix, with no display: a copy of the build's template prefix,
# QEV_WINE_TEMPLATE, made by the first test that needs it (cmake/wine-run.sh).
start_prefix() {
    export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEARCH=win64
    # No Mono or Gecko installers: the prefix needs neither.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    "$(dirname "${BASH_SOURCE[0]}")/../../cmake/wine-run.sh" --prefix "$WINEPREFIX" ||
        fail "no Wine prefix"
}

# Starts Xvfb and a fresh prefix; the tests then run in $work/run.
start_wine() {
    start_xvfb 1024x768
    start_prefix
    cd "$work/run"
}

# dialogprobe.exe (in the run's folder) on the "Erreur" box.
probe() { wine dialogprobe.exe Erreur "$@" 2>/dev/null | tr -d '\r'; }
running() { kill -0 "$demo_pid" 2>/dev/null; }
# Waits for the program (60 s at most) and sets status to its exit status.
wait_demo() {
    for _ in $(seq 600); do running || break; sleep 0.1; done
    running && fail "the program did not end"
    status=0
    wait "$demo_pid" || status=$?
    demo_pid=
}
# The stand-in SDL.dll's call log is $1.
expect_log() {
    local got
    got=$(cat log.txt)
    [ "$got" = "$1" ] || fail "call log differs from what was expected:
$1"
}
# The dialog shows $1 and one OK button, the program waits in it (with the
# call log $2 so far, when given): it is still running, and the dialog still
# there, when OK is pressed; and then it ends with status 0.
expect_dialog() {
    local shown
    shown=$(probe 60) || fail "no \"Erreur\" dialog appeared"
    [ "$shown" = "text: $1"$'\nbuttons: OK' ] || fail "the dialog shows:
$shown"
    [ $# -lt 2 ] || expect_log "$2"
    running || fail "the program ended without waiting for the dialog"
    probe 10 --press >/dev/null || fail "the dialog went away before OK was pressed"
    wait_demo
    [ "$status" = "0" ] || fail "exit status $status instead of 0"
}
# With no qev.pcx beside it the program ends with 1, showing no dialog.
expect_missing_picture() {
    wine qev_demo.exe 2>/dev/null &
    demo_pid=$!
    ! probe 3 >/dev/null || fail "a dialog appeared"
    wait_demo
    [ "$status" = "1" ] || fail "exit status $status instead of 1"
}
# windowprobe.exe ($probes, the tests' own folder) on SDL's window.
window() { wine "$probes/windowprobe.exe" SDL_app "$@" 2>/dev/null | tr -d '\r'; }
# frame_shown X Y PCX: the capture, at X, Y, is a frame of the demo on PCX;
# prints which.
frame_shown() {
    convert "xwd:$work/screen.xwd" "$work/screen.ppm" &&
        wine "$framematch" "$work/screen.ppm" "$1" "$2" "$3" 5000
}
# The window shows a frame of the demo on the PCX $1: its client area,
# captured, is frame k of the renderer (Windows rounding) for some k up to
# 5000, as framematch ($framematch) finds.
expect_frames() {
    local where matched
    where=$(window 60 --where) || fail "no window of SDL's class appeared"
    read -r _ x y w h <<<"$where"
    [ "$w $h" = "800 600" ] || fail "the window's client area is $w x $h, not 800 x 600"
    capture_until 10 frame_shown "$x" "$y" "$1" || true
    matched=$shown
    case "$matched" in
    frame*) echo "the window shows $matched" ;;
    *) fail "the window shows no frame of the demo: $matched" ;;
    esac
    [ -z "${QEV_WINE_CAPTURE:-}" ] || convert "$work/screen.ppm" "$QEV_WINE_CAPTURE"
}
