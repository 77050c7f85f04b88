#!/bin/bash
# Runs the Windows download as a Windows user would: the zip unpacked into a
# scratch folder, qev_demo.exe started there under Wine (fresh prefix, its
# own Xvfb display) with the real SDL.dll that came with it, and checks one
# case:
#   frames           the window shows frames of the demo exactly: its client
#                    area, captured, equals frame k of the renderer (Windows
#                    rounding) for some k up to 5000
#   close            closing the window as its title bar would (WM_CLOSE)
#                    ends the program with status 0
#   bad-driver       SDL_VIDEODRIVER names no driver: SDL_Init fails, the
#                    "Erreur1" box shows with one OK, and the program exits 0
#                    once it is pressed
#   missing-picture  no qev.pcx beside it: exit 1, no box
# usage: wine_zip_test.sh CASE ZIP WINDOWS_BUILD_DIR FRAMEMATCH.exe (run under Wine)
set -euo pipefail
case_=$1 zip=$2 windir=$3 framematch=$4
. "$(dirname "$0")/wine_common.sh"

(cd "$work" && cmake -E tar xf "$zip")
folder="$work/qev_demo-windows"
[ -f "$folder/qev_demo.exe" ] || fail "the zip has no qev_demo-windows/qev_demo.exe"
mv "$folder"/* "$work/run/"
picture="$work/picture.pcx"
cp "$work/run/qev.pcx" "$picture"
[ "$case_" = "missing-picture" ] && rm "$work/run/qev.pcx"
# The probes are the tests' own, kept out of the run's folder listing below.
probes="$work/probes"
mkdir "$probes"
cp "$windir/dialogprobe.exe" "$windir/windowprobe.exe" "$probes/"
start_wine
cp "$probes/dialogprobe.exe" .

case "$case_" in
frames)
    wine qev_demo.exe 2>/dev/null &
    demo_pid=$!
    expect_frames "$picture"
    ;;
close)
    wine qev_demo.exe 2>/dev/null &
    demo_pid=$!
    window 60 --close >/dev/null || fail "no window of SDL's class appeared"
    wait_demo
    [ "$status" = "0" ] || fail "exit status $status instead of 0"
    ;;
bad-driver)
    SDL_VIDEODRIVER=nosuchdriver wine qev_demo.exe 2>/dev/null &
    demo_pid=$!
    expect_dialog Erreur1
    ;;
missing-picture)
    expect_missing_picture
    ;;
*)
    fail "unknown case"
    ;;
esac
echo "$case_: passed"
