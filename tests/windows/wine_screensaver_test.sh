#!/bin/bash
# Runs the screensaver from the Windows download under Wine as Windows
# starts it, and checks one case:
#   show        /s on a 1024 x 768 screen: the whole screen is black but
#               for the frame, centred; two captures two seconds apart are
#               frames k1 < k2 of the demo with k2 - k1 at 50 to 70 steps a
#               second; a pointer that trembles leaves it running, half a
#               second of frames on (the frame at a whole scale above 1,
#               the same show, is the fullscreen case's)
#   ends        /s ends, with status 0 and no window left, on each of a key,
#               a click and a move of the pointer
#   settings    /c opens the settings window; a picture chosen there through
#               the file dialog is converted as the launcher converts it,
#               and /s then shows it at 1x on a 1024 x 768 screen; a PCX the
#               demo shows as it is, chosen, is kept byte for byte
#   fullscreen  qev-demo.exe --fullscreen PICTURE runs the same show with the
#               picture converted as the launcher converts it: the frame at
#               2x, centred, in a window titled qev-demo; a key ends it with
#               status 0, no window and no folder left
#   kept        a kept picture (%APPDATA%\qev-demo\qev.pcx) with the demo's
#               header and then a gigabyte of empty runs (C0 00): /s answers
#               a key at once, and shows the default picture in its place
#   preview     /p HWND of a host's window that another program made (the
#               control panel's little screen, previewhost.exe), of the
#               control panel's 152 x 112 and of 400 x 300: the preview is
#               one visible window of the screensaver's class inside it,
#               made by the screensaver's process, over its whole client
#               area, and it runs until the host is closed; then it ends
#               with status 0. /p naming no window ends with status 1.
# What the preview draws cannot be seen under Wine (8.0): a window that is
# a child of another process's window has no window surface and no X
# window of its own, and its DC is set to X drawable 0 (WINEDEBUG=+x11drv),
# so the X server refuses every GDI call into it (BadDrawable, which Wine
# ignores): the host stays as it painted itself, on the screen and to its
# own BitBlt or PrintWindow alike. That the frame is fitted is
# saverframe_test's (FitFrame), and the GDI show itself is the show case's.
# Nor does Wine start the screensaver on idle.
# usage: wine_screensaver_test.sh CASE ZIP WINDOWS_BUILD_DIR FRAMEMATCH.exe HOST_HEIGHTMAP
set -euo pipefail
case_=$1 zip=$2 windir=$3 framematch=$4 host_tool=$5
. "$(dirname "$0")/wine_common.sh"

(cd "$work" && cmake -E tar xf "$zip")
mv "$work"/qev_demo-windows/* "$work/run/"
[ -f "$work/run/qev-demo.scr" ] || fail "the zip has no qev-demo.scr"
probes="$work/probes"
mkdir "$probes"
cp "$windir/windowprobe.exe" "$windir/previewhost.exe" "$probes/"
start_wine
SAVER=qev-demo-screensaver
SETTINGS=qev-demo-screensaver-settings
HOST=qev-preview-host
# The class of Windows' dialogs, the file dialog's.
FILE_DIALOG='#32770'

# Chooses $work/$1 in the settings window (/c) through its file dialog,
# which takes a typed name, then closes the window.
choose_in_settings() {
    local where x y
    start_saver /c
    where=$(saver_window "$SETTINGS" 60 --where) || fail "no settings window appeared"
    read -r _ x y _ <<<"$where"
    # "Choose a picture…", then its file dialog.
    xdotool mousemove $((x + 96)) $((y + 62)) click 1
    saver_window "$FILE_DIALOG" 30 --where >/dev/null || fail "no file dialog appeared"
    xdotool type --delay 20 "Z:${work//\//\\}\\$1"
    xdotool key Return
    for _ in $(seq 100); do saver_window "$FILE_DIALOG" 0 --where >/dev/null || break; sleep 0.1; done
    ! saver_window "$FILE_DIALOG" 0 --where >/dev/null || fail "the file dialog did not take the name"
    saver_window "$SETTINGS" 5 --close >/dev/null || fail "the settings window went away"
    ended_within 10 || fail "the settings window did not close"
    wait_demo
}
saver_window() { wine "$probes/windowprobe.exe" "$1" "$2" "$3" 2>/dev/null | tr -d '\r'; }

start_saver() {
    wine qev-demo.scr "$@" 2>/dev/null &
    demo_pid=$!
}

# The screen, captured, as $work/$1.ppm.
capture() {
    xwd -root -silent >"$work/$1.xwd"
    convert "xwd:$work/$1.xwd" "$work/$1.ppm"
}

# The frame of capture $1 at scale $2, placed at $3,$4 of a $5 x $6 screen:
# black around it, whole squares of pixels in it; prints the frame it is.
frame_of() {
    local name=$1 scale=$2 x=$3 y=$4 sw=$5 sh=$6
    local w=$((800 * scale)) h=$((600 * scale)) lit
    convert "$work/$name.ppm" -crop "${w}x$h+$x+$y" +repage "$work/$name-area.ppm"
    convert "$work/$name-area.ppm" -sample 800x600 "$work/$name-frame.ppm"
    convert "$work/$name-frame.ppm" -sample "${w}x$h" "$work/$name-again.ppm"
    [ "$(compare -metric AE "$work/$name-again.ppm" "$work/$name-area.ppm" null: 2>&1)" = 0 ] ||
        fail "the frame's pixels are not whole ${scale} x ${scale} squares"
    # Outside the frame: nothing lit.
    lit=$(convert "$work/$name.ppm" -fill black -draw "rectangle $x,$y $((x + w - 1)),$((y + h - 1))" \
        -format '%[fx:maxima]' info:)
    [ "$lit" = 0 ] || fail "the screen around the frame is not black"
    wine "$framematch" "$work/$name-frame.ppm" 0 0 "$7" 6000 2>/dev/null | tr -d '\r'
}

# The frame number a capture of a $2-scaled frame at $3,$4 shows, and when
# that capture was taken, retried over a capture that caught a frame half
# drawn: "K SECONDS".
frame_number() {
    local matched taken
    for attempt in $(seq 10); do
        taken=$(date +%s.%N)
        capture "shot$attempt"
        if matched=$(frame_of "shot$attempt" "$@"); then
            echo "${matched#frame } $taken"
            return 0
        fi
        sleep 0.2
    done
    # In a command substitution: said on standard error, the caller ends.
    fail "the screen shows no frame of the demo: $matched" >&2
}

ended_within() {
    for _ in $(seq $(($1 * 10))); do running || break; sleep 0.1; done
    ! running
}

expect_ended() {
    ended_within 10 || fail "the screensaver did not end on $1"
    wait_demo
    [ "$status" = 0 ] || fail "ended on $1 with status $status instead of 0"
    ! saver_window "$SAVER" 1 --where >/dev/null || fail "a window is left after $1"
}

case "$case_" in
show)
    start_saver /s
    saver_window "$SAVER" 60 --where >/dev/null || fail "no screensaver window appeared"
    sleep 2
    first=$(frame_number 1 112 84 1024 768 qev.pcx)
    sleep 2
    second=$(frame_number 1 112 84 1024 768 qev.pcx)
    read -r k1 t1 <<<"$first"
    read -r k2 t2 <<<"$second"
    rate=$(echo "($k2 - $k1) / ($t2 - $t1)" | bc -l)
    echo "frames $k1 and $k2: $(printf '%.1f' "$rate") steps a second"
    (($(echo "$rate >= 50 && $rate <= 70" | bc -l))) ||
        fail "the light moves $rate steps a second, not one a display refresh"
    # Half a second of frames after the tremor, each after draining events.
    xdotool mousemove_relative 2 2
    k3=$k2
    for _ in $(seq 50); do
        running && [ "$k3" -lt $((k2 + 30)) ] || break
        third=$(frame_number 1 112 84 1024 768 qev.pcx)
        read -r k3 _ <<<"$third"
    done
    running && [ "$k3" -ge $((k2 + 30)) ] || fail "a tremor of the pointer ended the screensaver"
    xdotool key Escape
    expect_ended "a key"
    ;;
ends)
    for how in "key space" "click 1" "mousemove_relative 40 0"; do
        start_saver /s
        saver_window "$SAVER" 60 --where >/dev/null || fail "no screensaver window appeared"
        sleep 1
        # shellcheck disable=SC2086 # the words are xdotool's command
        xdotool $how
        expect_ended "$how"
    done
    ;;
fullscreen)
    "$host_tool" preview --frame 61 qev.pcx "$work/photo.png" >/dev/null &&
        "$host_tool" convert "$work/photo.png" "$work/run/expected.pcx" >/dev/null ||
        fail "the Linux picture tool could not make the picture to show"
    start_xvfb 1920x1200
    wineserver -k 2>/dev/null || true
    wine qev-demo.exe --fullscreen "$(winepath -w "$work/photo.png" 2>/dev/null)" 2>/dev/null &
    demo_pid=$!
    saver_window "$SAVER" 60 --where >/dev/null || fail "no full-screen window appeared"
    xwininfo -root -tree | grep -q '^ *0x[0-9a-f]* "qev-demo": ' ||
        fail "the full-screen window is not titled qev-demo"
    sleep 1
    shown=$(frame_number 2 160 0 1920 1200 expected.pcx)
    read -r k _ <<<"$shown"
    echo "--fullscreen: frame $k of the converted picture at 2x, centred"
    xdotool key Escape
    expect_ended "a key"
    left=$(find "$WINEPREFIX/drive_c" -maxdepth 6 -name 'qev-demo-*' -type d 2>/dev/null)
    [ -z "$left" ] || fail "left behind: $left"
    ;;
settings)
    # A colour picture to choose: a frame of the demo, as the Linux tool
    # previews it, and what the Linux tool converts it into.
    "$host_tool" preview --frame 61 qev.pcx "$work/photo.png" >/dev/null &&
        "$host_tool" convert "$work/photo.png" "$work/expected.pcx" >/dev/null ||
        fail "the Linux picture tool could not make the picture to choose"
    choose_in_settings photo.png
    start_saver /s
    saver_window "$SAVER" 60 --where >/dev/null || fail "no screensaver window appeared"
    shown=$(frame_number 1 112 84 1024 768 "$work/expected.pcx")
    read -r k _ <<<"$shown"
    echo "the chosen picture shows: frame $k"
    xdotool key Escape
    expect_ended "a key"
    # A picture the demo shows as it is is kept byte for byte, up to the end
    # of its pixel data (not its palette, nor what follows).
    { cat qev.pcx; echo "bytes the demo never reads"; } >"$work/mine.pcx"
    choose_in_settings mine.pcx
    kept=$(find "$WINEPREFIX/drive_c/users" -path '*/qev-demo/qev.pcx' | head -n 1)
    [ -n "$kept" ] || fail "the screensaver kept no picture"
    head -c $(($(stat -c %s qev.pcx) - 769)) qev.pcx | cmp -s - "$kept" ||
        fail "the kept picture is not the chosen one's bytes"
    echo "a PCX the demo shows as it is is kept byte for byte"
    ;;
kept)
    appdata=$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
    kept=$(winepath -u "$appdata" 2>/dev/null)/qev-demo
    mkdir -p "$kept"
    { head -c 128 qev.pcx; python3 -c '
import sys
block = b"\xc0\x00" * (1 << 20)
for _ in range(512):
    sys.stdout.buffer.write(block)'; } >"$kept/qev.pcx"
    start_saver /s
    saver_window "$SAVER" 60 --where >/dev/null || fail "no screensaver window appeared"
    xdotool key space
    # Wine takes about 2 s to end the program whatever it shows; reading the
    # whole picture would take half a minute.
    ended_within 8 || fail "the screensaver did not answer a key at once"
    expect_ended "a key"
    start_saver /s
    saver_window "$SAVER" 60 --where >/dev/null || fail "no screensaver window appeared"
    shown=$(frame_number 1 112 84 1024 768 qev.pcx)
    read -r k _ <<<"$shown"
    echo "the default picture shows in the kept one's place: frame $k"
    xdotool key Escape
    expect_ended "a key"
    ;;
preview)
    start_saver /p 4242424
    wait_demo
    [ "$status" = 1 ] || fail "/p naming no window ended with status $status instead of 1"
    for size in "152 112" "400 300"; do
        read -r w h <<<"$size"
        wine "$probes/previewhost.exe" "$w" "$h" >"$work/host.txt" 2>/dev/null &
        host_pid=$!
        for _ in $(seq 300); do [ -s "$work/host.txt" ] && break; sleep 0.1; done
        host=$(tr -d '\r' <"$work/host.txt")
        [ -n "$host" ] || fail "the $w x $h host made no window"
        start_saver /p "$host"
        inside=
        for _ in $(seq 300); do
            inside=$(saver_window "$HOST" 1 --children)
            [ -z "$inside" ] || break
            sleep 0.1
        done
        [ "$inside" = "child: $SAVER 0 0 $w $h visible other" ] ||
            fail "inside the $w x $h host: ${inside:-nothing}"
        sleep 2
        running || fail "the preview in the $w x $h host ended by itself"
        saver_window "$HOST" 5 --close >/dev/null || fail "the $w x $h host went away"
        expect_ended "its $w x $h host's close"
        wait "$host_pid" || fail "the $w x $h host ended with status $?"
        echo "the preview fills the $w x $h host and ends with it"
    done
    ;;
*)
    fail "unknown case"
    ;;
esac
echo "$case_: passed"
