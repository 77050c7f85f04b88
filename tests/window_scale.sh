#!/bin/bash
# The launcher's window under Xvfb: by default the largest whole scale
# whose window fits the screen with room for its frame, or the one --scale
# (or an inherited SDL12COMPAT_WINDOW_SCALING) asks for; the window is that
# many times 800 x 600, and a capture of it is the demo's frame with each
# pixel repeated N x N. Its class is qev-demo, as the desktop entry's
# StartupWMClass says; its title qev-demo, or qev-demo – PICTURE, and its
# icon the project's, as the package installs it. On a screen smaller than the
# window, the frame goes full screen unless a scale is asked for. Saves the
# 4K screenshot.
# usage: window_scale.sh LAUNCHER HOOK OUT.png
set -euo pipefail
launcher=$1 hook=$2 out=$3
icons=$(dirname "$launcher")/icons
frame=20

. "$(dirname "$0")/xvfb.sh"
make_work
export TMPDIR=$work

# _NET_WM_ICON as xprop lists it: the icons of 16, 32, 48 and 64 pixels the
# package installs, each its width, height and pixels as 0xAARRGGBB.
icon=$(for size in 16 32 48 64; do
    echo "$size" "$size"
    convert "$icons/${size}x$size/qev-demo.png" -depth 8 rgba:- | od -An -v -tu1 -w4 |
        awk '{printf "%.0f\n", $4 * 16777216 + $1 * 65536 + $2 * 256 + $3}'
done | tr -s ' \n' '\n' | paste -sd, | sed 's/,/, /g')

# check SCREEN SCALE [OPTION]...: the launcher on that screen shows a window
# SCALE times the frame, holding frame K's pixels each repeated; it says
# $said (nothing by default).
check() {
    local screen=$1 scale=$2 size what
    shift 2
    what="$screen ${*:-(no option)}"
    start_xvfb "$screen"
    hold_at_frame "$hook" $frame "$launcher" "$@"
    local window
    window=$(xwininfo -root -tree | grep '("qev-demo" "qev-demo")' | head -1)
    [ -n "$window" ] || { echo "$what: no window of class qev-demo"; xwininfo -root -tree; exit 1; }
    local names id want_names
    id=$(echo "$window" | awk '{print $1}')
    local kind=STRING
    [ "${title:-qev-demo}" = "$(printf %s "${title:-qev-demo}" | LC_ALL=C tr -cd '\0-\177')" ] || kind=UTF8_STRING
    want_names="WM_CLASS(STRING) = \"qev-demo\", \"qev-demo\"
WM_NAME($kind) = \"${title:-qev-demo}\"
_NET_WM_NAME(UTF8_STRING) = \"${title:-qev-demo}\""
    for _ in $(seq 20); do
        names=$(xprop -id "$id" WM_CLASS WM_NAME _NET_WM_NAME)
        [ "$names" = "$want_names" ] && break
        sleep 0.1
    done
    [ "$names" = "$want_names" ] || { echo "$what: the window's names: $names"; exit 1; }
    [ "$(xprop -id "$id" -notype 32c _NET_WM_ICON)" = "_NET_WM_ICON = $icon" ] ||
        { echo "$what: the window's icon is not the project's"; exit 1; }
    size=$(echo "$window" | grep -o '[0-9]*x[0-9]*+' | head -1)
    size=${size%+}
    local want="$((800 * scale))x$((600 * scale))"
    [ "$size" = "$want" ] || { echo "$what: window $size, expected $want"; exit 1; }
    local x y
    x=$(echo "$window" | sed 's/.*  +\([0-9]*\)+\([0-9]*\).*/\1/')
    y=$(echo "$window" | sed 's/.*  +\([0-9]*\)+\([0-9]*\).*/\2/')
    convert "$work/frame.png" -filter point -scale "$((100 * scale))%" "$work/scaled.png"
    local equal=0
    capture_until 20 window_equals "$want+$x+$y" "$work/scaled.png" || equal=$?
    release_held
    [ "$equal" = 0 ] ||
        { echo "$what: the window differs from frame $frame at $scale x in $shown pixels"; exit 1; }
    [ "$held_status" = 0 ] || { echo "$what: status $held_status"; cat "$work/errors"; exit 1; }
    [ "$(cat "$work/errors")" = "${said:-}" ] || { echo "$what: said"; cat "$work/errors"; exit 1; }
    echo "$what: window $size, frame $frame with each pixel repeated $scale x $scale"
}

check 3840x2160 3
cp "$work/screen.xwd" "$work/4k.xwd"
check 1920x1080 1
check 2560x1440 2
# A picture's name in the title, as characters; a byte that is none, as U+FFFD.
convert -size 900x700 gradient:red-blue "$work/My photo.png"
cp "$work/My photo.png" "$work/$(printf 'caf\xc3\xa9 \xff.png')"
title="qev-demo – My photo.png" check 1920x1080 1 "$work/My photo.png"
title="qev-demo – café �.png" check 1920x1080 1 "$work/$(printf 'caf\xc3\xa9 \xff.png')"
check 3840x2160 2 --scale 2
check 3840x2160 1 --scale 1
# A scale the user set is kept, shown pixel for pixel too.
SDL12COMPAT_WINDOW_SCALING=2 check 3840x2160 2
convert "xwd:$work/4k.xwd" "$out"
# One it cannot use is said to be ignored, and the scale that fits is taken.
for value in nan inf 1e9 100 0 -2; do
    said="qev-demo: SDL12COMPAT_WINDOW_SCALING='$value' is ignored: it takes a whole number from 1 to 8, as --scale does" \
        SDL12COMPAT_WINDOW_SCALING=$value check 2560x1440 2
done

# Asked for more than the screen holds: refused before any window opens.
start_xvfb 1920x1080
status=0
"$launcher" --scale 2 2>"$work/errors" || status=$?
[ "$status" = 2 ] && grep -q "larger than the screen (1920 x 1080)" "$work/errors" ||
    { echo "--scale 2 on 1920x1080: status $status"; cat "$work/errors"; exit 1; }
echo "--scale 2 on 1920x1080: refused"
# So is an inherited scale the screen cannot hold, naming the setting.
status=0
SDL12COMPAT_WINDOW_SCALING=3 "$launcher" 2>"$work/errors" || status=$?
[ "$status" = 2 ] && grep -q "^qev-demo: SDL12COMPAT_WINDOW_SCALING=3 makes a window of 2400 x 1800, larger than the screen (1920 x 1080)$" "$work/errors" ||
    { echo "SDL12COMPAT_WINDOW_SCALING=3 on 1920x1080: status $status"; cat "$work/errors"; exit 1; }
echo "SDL12COMPAT_WINDOW_SCALING=3 on 1920x1080: refused"

# --scale 1 is no scaling, never refused, even on a screen smaller than the
# window (an 800 x 480 touch display); so is a scale of 1 the user set.
start_xvfb 800x480
# unscaled WHAT [SETTING=VALUE]... LAUNCHER [OPTION]...: shows the window,
# saying nothing.
unscaled() {
    local what=$1
    shift
    status=0
    env LD_PRELOAD="$hook" QEV_HOOK_QUIT_AFTER=1 "$@" 2>"$work/errors" || status=$?
    [ "$status" = 0 ] && [ ! -s "$work/errors" ] ||
        { echo "$what on 800x480: status $status"; cat "$work/errors"; exit 1; }
    echo "$what on 800x480: the window, unscaled"
}
unscaled "--scale 1" SDL12COMPAT_WINDOW_SCALING= "$launcher" --scale 1
unscaled "SDL12COMPAT_WINDOW_SCALING=1" SDL12COMPAT_WINDOW_SCALING=1 "$launcher"

# With neither, on a screen the window cannot fit, the frame is shown full
# screen, fitted to it as --fullscreen fits it, and it says so, once.
for screen in 640x480 800x480; do
    start_xvfb "$screen"
    hold_at_frame "$hook" $frame "$launcher"
    top=$(xwininfo -root -tree | grep '("qev-demo" "qev-demo")' | head -1 | awk '{print $1}')
    [ -n "$top" ] && xprop -id "$top" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN ||
        { echo "$screen: no full-screen window"; xwininfo -root -tree; exit 1; }
    placed=$(xwininfo -children -id "$top" | grep -E '^ +0x' | grep -o '[0-9]*x[0-9]*+[0-9]*+[0-9]*' | head -1)
    w=${screen%x*} h=${screen#*x}
    want=$([ $((w * 600)) -le $((h * 800)) ] && echo "${w}x$((w * 600 / 800))+0+$(((h - w * 600 / 800) / 2))" ||
        echo "$((h * 800 / 600))x$h+$(((w - h * 800 / 600) / 2))+0")
    [ "$placed" = "$want" ] || { echo "$screen: the frame is at $placed, expected $want"; exit 1; }
    xwd -root -silent >"$work/screen.xwd"
    colours=$(convert "xwd:$work/screen.xwd" -format %k info:)
    release_held
    [ "$colours" -gt 100 ] || { echo "$screen: the screen shows $colours colours"; exit 1; }
    [ "$held_status" = 0 ] &&
        [ "$(cat "$work/errors")" = "qev-demo: the screen ($w x $h) is smaller than the 800 x 600 window: the frame is shown full screen, fitted to it (--scale 1 keeps the window)" ] ||
        { echo "$screen: status $held_status, said"; cat "$work/errors"; exit 1; }
    echo "$screen: the frame full screen, at $placed, said once"
done
