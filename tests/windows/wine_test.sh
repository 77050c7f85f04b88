#!/bin/bash
# Runs the Windows program qev_demo.exe under Wine, in a fresh Wine prefix and
# its own Xvfb display, with the stand-in SDL.dll beside it in place of the
# real one (the program keeps SDL's real start-up module), and checks one
# case, its SDL calls among them (tests/sdlcalls.txt):
#   init, subsystem, videomode  that step fails: the "Erreur" box shows the
#                               step's text and an OK button only, the program
#                               waits in it, and once OK is pressed the process
#                               exits 0, with no SDL call after the failed one
#                               but the start-up module's SDL_Quit
#   headless                    the video driver shows nothing: "Erreur3", as
#                               for a failed video mode
#   success                     no dialog; three frames, then exit 0
#   missing-picture             no qev.pcx: exit 1 from the reader, no dialog
# usage: wine_test.sh CASE WINDOWS_BUILD_DIR PICTURE
set -euo pipefail
case_=$1 windir=$2 picture=$3
calls_list=$(cd "$(dirname "$0")/.." && pwd)/sdlcalls.txt
. "$(dirname "$0")/wine_common.sh"

cp "$windir/qev_demo.exe" "$windir/standin/SDL.dll" "$windir/dialogprobe.exe" "$work/run/"
[ "$case_" = "missing-picture" ] || cp "$picture" "$work/run/qev.pcx"
start_wine
export QEV_HOOK_LOG="$work/run/log.txt"

# The calls of case $1 in the list the Linux program test reads too, as the
# Windows build makes them: after the start-up module's before main, and,
# with "at-exit", followed by those of its exit handler.
calls() {
    awk -v want="$1" -v at_exit="${2:-}" '
        /^#/ || NF == 0 { next }
        /^\[/ { section = substr($0, 2, length($0) - 2); found = found || section == want; next }
        section == "windows-before-main" { before = before $0 "\n" }
        section == "windows-at-exit" { after = after $0 "\n" }
        section == want { body = body $0 "\n" }
        END {
            if (!found) exit 1
            printf "%s%s%s", before, body, at_exit == "at-exit" ? after : ""
        }' "$calls_list" || echo "(no case [$1] in $calls_list)"
}

case "$case_" in
init | subsystem | videomode | headless)
    declare -A text=([init]=Erreur1 [subsystem]=Erreur2 [videomode]=Erreur3 [headless]=Erreur3)
    QEV_HOOK_FAIL=$case_ wine qev_demo.exe 2>/dev/null &
    demo_pid=$!
    expect_dialog "${text[$case_]}" "$(calls "$case_")"
    # main returned and made no further SDL call; the start-up module shut
    # SDL down as the process ended.
    expect_log "$(calls "$case_" at-exit)"
    ;;
success)
    QEV_HOOK_QUIT_AFTER=3 wine qev_demo.exe 2>/dev/null &
    demo_pid=$!
    ! probe 3 >/dev/null || fail "a dialog appeared"
    wait_demo
    [ "$status" = "0" ] || fail "exit status $status instead of 0"
    # Three frames, the quit, main's SDL_Quit and then the module's.
    expect_log "$(calls three-frames at-exit)"
    ;;
missing-picture)
    expect_missing_picture
    # The reader ended the process: main never returned, and the start-up
    # module's exit handler still shut SDL down.
    expect_log "$(calls missing-picture at-exit)"
    ;;
*)
    fail "unknown case"
    ;;
esac
echo "$case_: passed"
