#!/bin/bash
# Runs the Windows program qev_demo.exe under Wine, in a fresh Wine prefix and
# its own Xvfb display, with the stand-in SDL.dll beside it in place of the
# real one (the program keeps SDL's real start-up module), and checks one
# case:
#   init, subsystem, videomode  that step fails: the "Erreur" box shows the
#                               step's text and an OK button only, the program
#                               waits in it, and once OK is pressed the process
#                               exits 0, with no SDL call after the failed one
#                               but the start-up module's SDL_Quit
#   headless                    the video driver shows nothing: "Erreur3", as
#                               for a failed video mode
#   success                     no dialog; frames, then exit 0
#   missing-picture             no qev.pcx: exit 1 from the reader, no dialog
# usage: wine_test.sh CASE WINDOWS_BUILD_DIR PICTURE
set -euo pipefail
case_=$1 windir=$2 picture=$3
. "$(dirname "$0")/wine_common.sh"

cp "$windir/qev_demo.exe" "$windir/standin/SDL.dll" "$windir/dialogprobe.exe" "$work/run/"
[ "$case_" = "missing-picture" ] || cp "$picture" "$work/run/qev.pcx"
start_wine
export QEV_STANDIN_LOG="$work/run/log.txt"

# The start-up module prepares SDL before main, which then starts it with
# video.
start=$'SDL_Init 0x100000\nSDL_SetModuleHandle\nSDL_Init 0x20'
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
    expect_dialog "${text[$case_]}" "${calls[$case_]}"
    # main returned and made no further SDL call; the start-up module shut
    # SDL down as the process ended.
    expect_log "${calls[$case_]}"$'\nSDL_Quit'
    ;;
success)
    QEV_STANDIN_FRAMES=50 wine qev_demo.exe 2>/dev/null &
    demo_pid=$!
    ! probe 3 >/dev/null || fail "a dialog appeared"
    wait_demo
    [ "$status" = "0" ] || fail "exit status $status instead of 0"
    frames=$(grep -c '^SDL_UpdateRect 0 0 0 0$' log.txt || true)
    [ "$frames" = "50" ] || fail "$frames frames presented instead of 50"
    [ "$(tail -n 4 log.txt)" = $'SDL_PollEvent quit\nSDL_PollEvent none\nSDL_Quit\nSDL_Quit' ] ||
        fail "the run did not end with the quit event, main's SDL_Quit and the module's"
    ;;
missing-picture)
    expect_missing_picture
    # The reader ended the process: main never returned, and the start-up
    # module's exit handler still shut SDL down.
    expect_log "$start"$'\nSDL_InitSubSystem 0x20\nSDL_SetVideoMode 800 600 32 0x40000000\nSDL_VideoDriverName\nSDL_Quit'
    ;;
*)
    fail "unknown case"
    ;;
esac
echo "$case_: passed"
