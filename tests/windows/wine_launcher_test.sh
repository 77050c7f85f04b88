#!/bin/bash
# The Windows launcher from the download, as a Windows user runs it: the zip
# unpacked into a scratch folder, qev-demo.exe started under Wine (fresh
# prefix, its own Xvfb display, nothing on the path but what the zip holds)
# on a picture in a folder of its own, and checks one case:
#   picture   a GIF with a Greek name: the demo's window shows exactly frames
#             of the PCX that the Linux tool's convert --band writes for it
#             (Windows rounding), and no console window opens; the window
#             is titled "qev-demo – Ωμέγα.gif", centred on the screen;
#             closing it ends the launcher with status 0, and its folder in
#             the temporary folder is gone
#   default   no picture, with --notify: the window shows frames of the
#             zip's qev.pcx and is titled "qev-demo"; standard error says
#             that --notify does nothing on Windows
#   help      --help with a console lists what Windows does, nothing of X;
#             without one, a box shows it in paragraphs it wraps itself
#   as-is     a picture the demo reads as it is (a copy of qev.pcx with a
#             Greek name and bytes after its pixels): shown as it is
#   refused   a file that is no picture: a "qev-demo" box names it and says
#             why, with one OK; standard error says the same; no window
#             opens; once OK is pressed, the launcher ends with status 1
#             and leaves no folder
#   ended     the launcher ended from outside (killed) while the demo runs:
#             the demo ends with it; the next launcher removes the folder
#             the killed one left, even named for a process id that runs
#             (that of another launcher, showing a refusal), and leaves
#             that live launcher's own
#   no-dll    SDL.dll gone from beside the demo: the box and standard error
#             say that a DLL is missing, the status is 1
#   crash     the demo crashes (the stand-in SDL.dll ends it with an access
#             violation's status): the box and standard error say so
#   semicolon the zip unpacked into a folder whose name holds ';', which
#             splits the loader's search path: the demo still finds its
#             SDL.dll and shows the picture, and the launcher, given a HEIC
#             (a grid of tiles, turned), its libheif.dll, and shows the same
#             frames as the Linux tool's heights
#   usage     two pictures dropped at once: the box says what to do in
#             Explorer; only standard error names --help
# usage: wine_launcher_test.sh CASE ZIP WINDOWS_BUILD_DIR FRAMEMATCH.exe LINUX_TOOL SEEDS_DIR
set -euo pipefail
case_=$1 zip=$2 windir=$3 framematch=$4 linux_tool=$5 seeds=$6
. "$(dirname "$0")/wine_common.sh"
[ -x "$linux_tool" ] || fail "there is no native picture tool $linux_tool to compare with (make compile)"

(cd "$work" && cmake -E tar xf "$zip")
programs="$work/qev_demo-windows"
[ -f "$programs/qev-demo.exe" ] || fail "the zip has no qev_demo-windows/qev-demo.exe"
probes="$work/probes"
mkdir "$probes"
cp "$windir/dialogprobe.exe" "$windir/windowprobe.exe" "$probes/"
start_wine
export PATH=/usr/bin:/bin
picture="Ωμέγα.gif"
tail -c +5 "$seeds/interlaced-transparent.gif" >"$picture"
echo "not a picture" >notes.txt
"$linux_tool" convert --band "$picture" "$work/expected.pcx" ||
    fail "the Linux tool did not convert the picture"

box() { wine "$probes/dialogprobe.exe" qev-demo "$@" 2>/dev/null | tr -d '\r'; }
# The launchers' private folders left in the prefix's temporary folder.
folders() { find "$WINEPREFIX/drive_c/users" -maxdepth 4 -name 'qev-demo-*' 2>/dev/null; }
# The launcher in the background, as $demo_pid: the emulator itself, so that
# the process killed is the launcher's.
emulator=${QEV_EMULATOR:-$(command -v wine)}
launch() {
    "$emulator" "$programs/qev-demo.exe" "$@" 2>"$work/stderr.txt" &
    demo_pid=$!
}
# Closing the window ends the launcher with 0 and leaves no folder.
expect_clean_close() {
    window 10 --close >/dev/null || fail "the window went away before it was closed"
    wait_demo
    [ "$status" = "0" ] || fail "exit status $status instead of 0 ($(cat "$work/stderr.txt"))"
    [ -z "$(folders)" ] || fail "the launcher left its folder: $(folders)"
}
# expect_box TEXT [STATUS [ERRORS]]: the box shows TEXT with one OK, no
# window is left, and once OK is pressed the launcher ends with STATUS (1)
# having said ERRORS ("qev-demo: TEXT") on standard error, and leaves no
# folder.
expect_box() {
    local shown
    shown=$(box 60) || fail "no \"qev-demo\" box appeared"
    [ "$shown" = "text: $1"$'\nbuttons: OK' ] || fail "the box shows:
$shown"
    ! window 1 --where >/dev/null || fail "a window of SDL's class is open"
    box 10 --press >/dev/null || fail "the box went away before OK was pressed"
    wait_demo
    [ "$status" = "${2:-1}" ] || fail "exit status $status instead of ${2:-1}"
    [ "$(tr -d '\r' <"$work/stderr.txt")" = "${3:-qev-demo: $1}" ] ||
        fail "standard error says: $(cat "$work/stderr.txt")"
    [ -z "$(folders)" ] || fail "a folder is left: $(folders)"
}
# expect_named_centred PATTERN: the demo's window has a title that the
# regular expression matches whole, and stands in the middle of the
# 1024 x 768 screen (its title bar above).
expect_named_centred() {
    local title where
    title=$(window 1 --title) || fail "no window of SDL's class appeared"
    LC_ALL=C.UTF-8 grep -q -x -e "$1" <<<"$title" || fail "the window is titled '$title'"
    where=$(window 1 --where)
    read -r _ x y _ <<<"$where"
    [ $((x + 400 - 512)) -ge -8 ] && [ $((x + 400 - 512)) -le 8 ] &&
        [ $((y + 300 - 384)) -ge 0 ] && [ $((y + 300 - 384)) -le 40 ] ||
        fail "the window's client area is at $x, $y, not centred"
}
# A refusal of notes.txt.
expect_refusal() {
    expect_box "cannot convert notes.txt: not a PNG, JPEG, GIF, BMP, PGM, PCX, WebP, HEIC or AVIF image"
}

case "$case_" in
picture)
    launch "$picture"
    expect_frames "$work/expected.pcx"
    # SDL 1.2's window takes its title in the system's code page: a Greek
    # letter comes back as its stand-in there, one character for one.
    expect_named_centred "qev-demo – .....\\.gif"
    # The demo is a console program: started with a console, Wine would
    # show it in a window of this class over the demo's.
    ! wine "$probes/windowprobe.exe" WineConsoleClass 1 --where >/dev/null 2>&1 ||
        fail "a console window opened with the demo"
    expect_clean_close
    ;;
default)
    launch --notify
    expect_frames "$programs/qev.pcx"
    expect_named_centred "qev-demo"
    expect_clean_close
    [ "$(tr -d '\r' <"$work/stderr.txt")" = \
        "qev-demo: --notify does nothing here: every refusal is shown in a box" ] ||
        fail "standard error says: $(cat "$work/stderr.txt")"
    ;;
help)
    # With a console: what Windows does, and nothing of X's.
    "$emulator" "$programs/qev-demo.exe" --help >"$work/help.txt" 2>/dev/null ||
        fail "--help ended with status $?"
    tr -d '\r' <"$work/help.txt" >"$work/help-unix.txt"
    grep -q -e '--fullscreen' "$work/help-unix.txt" || fail "the help names no --fullscreen"
    ! grep -E -e '^  --(root|window-id|notify|scale)|Escape, F11|XSCREENSAVER|TMPDIR' \
        "$work/help-unix.txt" || fail "the help describes what Windows does not do"
    # From Explorer, with no console: a box whose paragraphs are not wrapped.
    cp "$windir/widerun.exe" "$probes/"
    wine "$probes/widerun.exe" --no-std-handles "$programs/qev-demo.exe" --help 2>/dev/null &
    demo_pid=$!
    shown=$(box 60) || fail "no \"qev-demo\" box appeared"
    short=$(sed -e 's/^text: //' -e '/^buttons: /d' <<<"$shown" | awk 'length > 0 && length < 100')
    [ -z "$short" ] || fail "the box's text is wrapped by hand:
$shown"
    [ "$(grep -c -e '--' <<<"$shown")" -ge 1 ] || fail "the box names no option: $shown"
    box 10 --press >/dev/null || fail "the box went away before OK was pressed"
    wait_demo
    [ "$status" = "0" ] || fail "exit status $status instead of 0"
    ;;
as-is)
    { cat "$programs/qev.pcx"; echo "bytes the demo never reads"; } >"Ωμέγα.pcx"
    launch "Ωμέγα.pcx"
    expect_frames "$programs/qev.pcx"
    expect_clean_close
    ;;
refused)
    launch notes.txt
    expect_refusal
    ;;
ended)
    # Another launcher holds its folder meanwhile, showing its refusal.
    launch notes.txt
    refusing=$demo_pid
    box 60 >/dev/null || fail "no \"qev-demo\" box appeared"
    alive=$(wine "$probes/windowprobe.exe" '#32770' 10 --pid 2>/dev/null | tr -d '\r')
    held=$(folders)
    [ -n "$held" ] || fail "the refusing launcher holds no folder"
    launch "$picture"
    window 60 --where >/dev/null || fail "no window of SDL's class appeared"
    left=$(folders | grep -v -F "$held") || fail "the launcher made no folder"
    kill -KILL "$demo_pid"
    wait "$demo_pid" 2>/dev/null || true
    demo_pid=
    gone=
    for _ in $(seq 100); do
        window 0 --where >/dev/null || { gone=1; break; }
        sleep 0.1
    done
    [ -n "$gone" ] || fail "the demo's window stayed after the launcher was ended"
    # The killed launcher's folder, named for a process id that runs: the
    # refusing launcher's. The next launcher removes it, not the live one's.
    reused="$(dirname "$left")/qev-demo-$alive-left"
    mv "$left" "$reused"
    launch "$picture"
    window 60 --where >/dev/null || fail "no window of SDL's class appeared"
    [ ! -e "$reused" ] || fail "the killed launcher's folder stayed, named for a live process"
    [ -n "$(folders | grep -F "$held")" ] || fail "the live launcher's folder went"
    window 10 --close >/dev/null || fail "the window went away before it was closed"
    wait_demo
    [ "$status" = "0" ] || fail "exit status $status instead of 0 ($(cat "$work/stderr.txt"))"
    demo_pid=$refusing
    box 10 --press >/dev/null || fail "the box went away before OK was pressed"
    wait_demo
    [ "$status" = "1" ] || fail "the refusing launcher's status is $status, not 1"
    [ -z "$(folders)" ] || fail "a folder is left: $(folders)"
    ;;
no-dll)
    rm "$programs/SDL.dll"
    launch
    expect_box "qev_demo.exe cannot start: SDL.dll, or another DLL it needs, is missing beside it (Windows status 0xC0000135)"
    ;;
crash)
    cp "$windir/standin/SDL.dll" "$programs/SDL.dll"
    QEV_HOOK_FAIL=crash launch
    expect_box "qev_demo.exe crashed (an access violation) (Windows status 0xC0000005)"
    ;;
semicolon)
    mv "$programs" "$work/pictures; and the demo"
    programs="$work/pictures; and the demo"
    launch "$picture"
    expect_frames "$work/expected.pcx"
    expect_clean_close
    tail -c +5 "$seeds/grid.heic" >photo.heic
    "$linux_tool" convert --band photo.heic "$work/expected-heic.pcx" ||
        fail "the Linux tool did not convert the HEIC"
    launch photo.heic
    expect_frames "$work/expected-heic.pcx"
    expect_clean_close
    ;;
usage)
    launch "$picture" notes.txt
    expect_box "it shows one picture at a time

Drop one picture on qev-demo.exe, or open it alone to see the demo's own." 2 \
        "qev-demo: it shows one picture at a time
Try 'qev-demo --help' for more information."
    # XScreenSaver's options are refused before the picture is looked at.
    launch --root notes.txt
    expect_box "--root and --window-id are for XScreenSaver, on X; on Windows the screensaver is qev-demo.scr

Drop one picture on qev-demo.exe, or open it alone to see the demo's own." 2 \
        "qev-demo: --root and --window-id are for XScreenSaver, on X; on Windows the screensaver is qev-demo.scr
Try 'qev-demo --help' for more information."
    ;;
*)
    fail "unknown case"
    ;;
esac
echo "$case_: passed"
