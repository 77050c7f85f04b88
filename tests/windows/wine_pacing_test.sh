#!/bin/bash
# The download's qev_demo.exe under Wine moves its light at the display's
# pace, as the zip's SDL.dll waits for the display after each update, and
# shows exact frames while doing so. One case:
#   paced    captures about a second apart each show an exact frame k of the
#            renderer (Windows rounding), and k grows by 50 to 70 a second
#            between each two and over them all
#   unpaced  with SDL12COMPAT_SYNC_TO_VBLANK=0 the wait is off: two seconds
#            after the window appears it shows an exact frame, past any
#            frame 70 steps a second reach from the program's start
# usage: wine_pacing_test.sh CASE ZIP WINDOWS_BUILD_DIR FRAMEMATCH.exe (run under Wine)
set -euo pipefail
case_=$1 zip=$2 windir=$3 framematch=$4
. "$(dirname "$0")/wine_common.sh"

# The rate the light must keep, in steps a second.
slowest=50 fastest=70
# The furthest an unpaced light is looked for.
unpaced_reach=20000
captures=5

(cd "$work" && cmake -E tar xf "$zip")
mv "$work"/qev_demo-windows/* "$work/run/"
picture="$work/picture.pcx"
cp "$work/run/qev.pcx" "$picture"
probes="$work/probes"
mkdir "$probes"
cp "$windir/windowprobe.exe" "$probes/"
start_wine

now() { date +%s%N; }
# Captures the window's client area at ($x, $y) and finds its frame among
# 1..$1: sets frame to it (empty when none matches, the message in
# matched) and at to the time of the capture, in nanoseconds.
capture() {
    local before after
    before=$(now)
    xwd -root -silent >"$work/screen.xwd"
    after=$(now)
    at=$(((before + after) / 2))
    convert "xwd:$work/screen.xwd" "$work/screen.ppm"
    matched=$(wine "$framematch" "$work/screen.ppm" "$x" "$y" "$picture" "$1") || true
    frame=$(echo "$matched" | sed -n 's/^frame \([0-9]*\)\r*$/\1/p')
}
# Steps a second from frame $1 at time $2 to frame $3 at time $4.
rate() {
    awk -v k1="$1" -v t1="$2" -v k2="$3" -v t2="$4" 'BEGIN {printf "%.1f", (k2 - k1) * 1e9 / (t2 - t1)}'
}
within() { awk -v r="$1" -v lo="$slowest" -v hi="$fastest" 'BEGIN {exit !(r >= lo && r <= hi)}'; }

case "$case_" in
paced)
    wine qev_demo.exe 2>/dev/null &
    demo_pid=$!
    where=$(window 60 --where) || fail "no window of SDL's class appeared"
    read -r _ x y w h <<<"$where"
    [ "$w $h" = "800 600" ] || fail "the window's client area is $w x $h, not 800 x 600"
    frames=() times=()
    while [ ${#frames[@]} -lt $captures ]; do
        # A capture may catch a frame half drawn: a few tries each.
        for _ in $(seq 5); do
            capture 3000
            [ -n "$frame" ] && break
        done
        [ -n "$frame" ] || fail "the window shows no frame of the demo: $matched"
        frames+=("$frame") times+=("$at")
        sleep 1
    done
    echo "frames ${frames[*]}"
    for i in $(seq 1 $((captures - 1))); do
        r=$(rate "${frames[i - 1]}" "${times[i - 1]}" "${frames[i]}" "${times[i]}")
        within "$r" || fail "the light moved $r steps a second between captures $i and $((i + 1))"
    done
    r=$(rate "${frames[0]}" "${times[0]}" "${frames[captures - 1]}" "${times[captures - 1]}")
    within "$r" || fail "the light moved $r steps a second"
    echo "the light moves $r steps a second, every capture an exact frame"
    ;;
unpaced)
    started=$(now)
    SDL12COMPAT_SYNC_TO_VBLANK=0 wine qev_demo.exe 2>/dev/null &
    demo_pid=$!
    where=$(window 60 --where) || fail "no window of SDL's class appeared"
    read -r _ x y _ _ <<<"$where"
    sleep 2
    # The furthest a paced light could be by now, counted from the start.
    reach=$(awk -v t="$(($(now) - started))" -v hi="$fastest" \
        'BEGIN {printf "%d", t * hi / 1e9 + 1}')
    for _ in $(seq 3); do
        capture $unpaced_reach
        [ -n "$frame" ] && break
    done
    [ -n "$frame" ] || fail "the window shows no frame of the demo: $matched"
    [ "$frame" -gt "$reach" ] || fail "the light was at frame $frame, within $fastest steps a second"
    echo "the light is at frame $frame, past frame $reach, the furthest $fastest steps a second reach by now"
    ;;
*)
    fail "unknown case"
    ;;
esac
echo "$case_: passed"
