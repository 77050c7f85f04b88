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
mkdir "$work/probes"
cp "$windir/dialogprobe.exe" "$windir/windowprobe.exe" "$work/probes/"
start_wine
cp "$work/probes/dialogprobe.exe" .
window() { wine "$work/probes/windowprobe.exe" SDL_app "$@" 2>/dev/null | tr -d '\r'; }

case "$case_" in
frames)
    wine qev_demo.exe 2>/dev/null &
    demo_pid=$!
    where=$(window 60 --where) || fail "no window of SDL's class appeared"
    read -r _ x y w h <<<"$where"
    [ "$w $h" = "800 600" ] || fail "the window's client area is $w x $h, not 800 x 600"
    # A capture may catch a frame half drawn: try a few times.
    matched=
    for _ in $(seq 10); do
        xwd -root -silent >"$work/screen.xwd"
        convert "xwd:$work/screen.xwd" "$work/screen.ppm"
        if matched=$(wine "$framematch" "$work/screen.ppm" "$x" "$y" "$picture" 5000); then
            break
        fi
        sleep 0.3
    done
    case "$matched" in
    frame*) ;;
    *) fail "the window shows no frame of the demo: $matched" ;;
    esac
    echo "the window shows $matched"
    [ -z "${QEV_WINE_CAPTURE:-}" ] || convert "$work/screen.ppm" "$QEV_WINE_CAPTURE"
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
