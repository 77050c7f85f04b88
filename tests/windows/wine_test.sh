#!/bin/bash
# Runs the Windows program qev_demo.exe for real under Wine, in a fresh Wine
# prefix and its own Xvfb display, against the stand-in SDL.dll and start-up
# module, and checks one case:
#   init, subsystem, videomode  that step fails: the "Erreur" box shows the
#                               step's text and an OK button only, the program
#                               waits in it, and once OK is pressed the process
#                               exits 0 with main having returned -1
#   headless                    the video driver shows nothing: "Erreur3", as
#                               for a failed video mode
#   success                     no dialog; frames, then exit 0
#   missing-picture             no qev.pcx: exit 1 from the reader, no dialog
# usage: wine_test.sh CASE WINDOWS_BUILD_DIR PICTURE
set -euo pipefail
case_=$1 windir=$2 picture=$3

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
cp "$windir/qev_demo.exe" "$windir/SDL.dll" "$windir/dialogprobe.exe" "$work/run/"
[ "$case_" = "missing-picture" ] || cp "$picture" "$work/run/qev.pcx"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko installers: the prefix needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -i >/dev/null 2>&1 || fail "wineboot failed"
cd "$work/run"
export QEV_STANDIN_LOG="$work/run/log.txt"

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
expect_log() {
    local got
    got=$(cat log.txt)
    [ "$got" = "$1" ] || fail "call log differs from what was expected:
$1"
}

start=$'SDL_SetModuleHandle\nSDL_Init 0x20'
case "$case_" in
init | subsystem | videomode | headless)
    mode=$'\nSDL_InitSubSystem 0x20\nSDL_SetVideoMode 800 600 32 0x40000000'
    declare -A text=([init]=Erreur1 [subsystem]=Erreur2 [videomode]=Erreur3 [headless]=Erreur3)
    declare -A calls=([init]="$start"
        [subsystem]="$start"$'\nSDL_InitSubSystem 0x20'
        [videomode]="$start$mode"
        [headless]="$start$mode"$'\nSDL_VideoDriverName')
    QEV_STANDIN_FAIL=$case_ wine qev_demo.exe 2>/dev/null &
    demo_pid=$!
    shown=$(probe 60) || fail "no \"Erreur\" dialog appeared"
    [ "$shown" = "text: ${text[$case_]}"$'\nbuttons: OK' ] || fail "the dialog shows:
$shown"
    sleep 1
    running || fail "the program ended without waiting for the dialog"
    expect_log "${calls[$case_]}"
    probe 10 --press >/dev/null || fail "the dialog went away before OK was pressed"
    wait_demo
    [ "$status" = "0" ] || fail "exit status $status instead of 0"
    # main returned -1 and made no further SDL call; the start-up module
    # shut SDL down as the process ended.
    expect_log "${calls[$case_]}"$'\nmain returned -1\nSDL_Quit'
    ;;
success)
    QEV_STANDIN_FRAMES=50 wine qev_demo.exe 2>/dev/null &
    demo_pid=$!
    ! probe 3 >/dev/null || fail "a dialog appeared"
    wait_demo
    [ "$status" = "0" ] || fail "exit status $status instead of 0"
    frames=$(grep -c '^SDL_UpdateRect 0 0 0 0$' log.txt || true)
    [ "$frames" = "50" ] || fail "$frames frames presented instead of 50"
    [ "$(tail -n 3 log.txt)" = $'SDL_Quit\nmain returned 0\nSDL_Quit' ] ||
        fail "the run did not end with SDL_Quit, main returning 0, and the module's SDL_Quit"
    ;;
missing-picture)
    wine qev_demo.exe 2>/dev/null &
    demo_pid=$!
    ! probe 3 >/dev/null || fail "a dialog appeared"
    wait_demo
    [ "$status" = "1" ] || fail "exit status $status instead of 1"
    # The reader ended the process: main never returned, and the start-up
    # module's exit handler still shut SDL down.
    expect_log "$start"$'\nSDL_InitSubSystem 0x20\nSDL_SetVideoMode 800 600 32 0x40000000\nSDL_VideoDriverName\nSDL_Quit'
    ;;
*)
    fail "unknown case"
    ;;
esac
echo "$case_: passed"
