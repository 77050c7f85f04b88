#!/bin/bash
# How the launcher has the demo present under Xvfb, whose OpenGL is Mesa's
# software one: SDL draws into the window's own framebuffer
# (SDL_RENDER_DRIVER=software, SDL_FRAMEBUFFER_ACCELERATION=0) and the
# demo runs with qev-pacer.so loaded, at the refresh rate Xvfb cannot tell
# (60 Hz), in a window and in full screen; SDL12COMPAT_SYNC_TO_VBLANK=0
# leaves it unpaced (no pacer), and a renderer the user chose is kept, with
# its own vsync (no pacer either). On an X server whose mode tells its
# timings (Xorg's dummy driver, at 74.906 Hz, where Xorg runs here), the
# pacer gets that rate from RandR.
# usage: presentation_x11.sh LAUNCHER HOOK
set -euo pipefail
launcher=$1 hook=$2
frame=5

work=$(mktemp -d)
xvfb_pid=
xorg_pid=
held_pid=
cleanup() {
    [ -n "$held_pid" ] && kill "$held_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    [ -n "$xorg_pid" ] && kill "$xorg_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export ASAN_OPTIONS=detect_leaks=0
export TMPDIR=$work
. "$(dirname "$0")/xvfb.sh"
start_xvfb 1920x1080

# check WHAT PACER DRIVER [SETTING=VALUE...] -- [OPTION...]: the demo runs
# with the pacer loaded (yes/no) and SDL_RENDER_DRIVER=DRIVER, paced at
# $rate Hz.
rate=60.000
check() {
    local what=$1 pacer=$2 driver=$3 settings=() demo loaded
    shift 3
    while [ "$1" != -- ]; do settings+=("$1"); shift; done
    shift
    hold_at_frame "$hook" $frame env "${settings[@]}" "$launcher" "$@"
    demo=$(pgrep -x qev_demo_linux -P "$held_pid" || pgrep -x qev_demo_linux | head -1)
    [ -n "$demo" ] || { echo "$what: no demo running"; exit 1; }
    loaded=no
    grep -q '/qev-pacer\.so$' "/proc/$demo/maps" && loaded=yes
    [ "$loaded" = "$pacer" ] || { echo "$what: the pacer loaded: $loaded, not $pacer"; exit 1; }
    local environ
    environ=$(tr '\0' '\n' <"/proc/$demo/environ")
    grep -qx "SDL_RENDER_DRIVER=$driver" <<<"$environ" ||
        { echo "$what: not SDL_RENDER_DRIVER=$driver:"; grep SDL_ <<<"$environ"; exit 1; }
    grep -qx "SDL_FRAMEBUFFER_ACCELERATION=0" <<<"$environ" ||
        { echo "$what: SDL's framebuffer is not the window's own"; exit 1; }
    if [ "$pacer" = yes ]; then
        grep -qx "QEV_PACER_HZ=$rate" <<<"$environ" ||
            { echo "$what: not paced at $rate Hz:"; grep QEV_PACER <<<"$environ"; exit 1; }
    fi
    release_held
    echo "$what: pacer $pacer, SDL_RENDER_DRIVER=$driver"
}

check "window" yes software --
check "full screen" yes software -- --fullscreen
check "unpaced" no software SDL12COMPAT_SYNC_TO_VBLANK=0 --
check "the user's renderer" no opengl SDL_RENDER_DRIVER=opengl --

# Xorg with the dummy driver, one mode of known timings: 220.75 MHz over
# 2608 x 1130 dots.
if ! command -v Xorg >/dev/null || [ ! -e /usr/lib/xorg/modules/drivers/dummy_drv.so ] ||
    [ "$(id -u)" != 0 ]; then
    echo "RandR's rate: skipped (needs root, Xorg and its dummy driver)"
    exit 0
fi
cat >"$work/dummy.conf" <<'CONF'
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
    Modeline "1920x1080_75" 220.75 1920 2064 2264 2608 1080 1083 1088 1130 +hsync -vsync
EndSection
Section "Device"
    Identifier "device"
    Driver "dummy"
    VideoRam 256000
EndSection
Section "Screen"
    Identifier "screen"
    Device "device"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "1920x1080_75"
    EndSubSection
EndSection
CONF
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=
rm -f "$work/display"
Xorg -config "$work/dummy.conf" -noreset -nolisten tcp -logfile "$work/xorg.log" -displayfd 3 \
    3>"$work/display" >/dev/null 2>&1 &
xorg_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xorg did not start"; cat "$work/xorg.log"; exit 1; }
DISPLAY=":$(cat "$work/display")"
export DISPLAY
rate=74.906
check "RandR's rate" yes software --
