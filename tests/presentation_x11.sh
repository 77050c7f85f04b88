#!/bin/bash
# How the launcher has the demo present under Xvfb, whose OpenGL is Mesa's
# software one: SDL draws into the window's own framebuffer
# (SDL_RENDER_DRIVER=software, SDL_FRAMEBUFFER_ACCELERATION=0) and the
# demo runs with qev-pacer.so loaded, at the refresh rate Xvfb cannot tell
# (60 Hz), in a window and in full screen; SDL12COMPAT_SYNC_TO_VBLANK=0
# leaves it unpaced (no pacer), and a renderer the user chose is kept, with
# its own vsync (no pacer either). On an X server whose mode tells its
# timings (Xorg's dummy driver, at 111.408 Hz, where Xorg runs here), the
# pacer gets that rate from RandR.
# usage: presentation_x11.sh LAUNCHER HOOK
set -euo pipefail
launcher=$1 hook=$2
frame=5

. "$(dirname "$0")/xvfb.sh"
make_work
export TMPDIR=$work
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

# Xorg with the dummy driver (tests/xvfb.sh), whose one mode tells its
# timings: 250 MHz over 2040 x 1100 dots.
if ! xorg_dummy_runs; then
    echo "RandR's rate: skipped (needs root, Xorg and its dummy driver)"
    exit 0
fi
start_xorg_dummy 1920x1080
rate=111.408
check "RandR's rate" yes software --
