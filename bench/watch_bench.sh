#!/bin/bash
# The cost of watching: each way a person watches the demo, run as a user
# runs it on its own Xvfb (with openbox for a window), paced, and measured
# over a fixed window of WATCH_SECONDS (30 by default) after a few seconds
# of warming up: the share of one core summed over every process involved
# (the X server, the window manager, the launcher and its children, Wine's
# processes; utime + stime from /proc/PID/stat, every process that carries
# this run's mark in its environment), and the frames a second (counted by
# presentcount.so in front of SDL natively; under Wine from the frames two
# captures show, found by framematch.exe). Prints one JSON object a line.
# A benchmark, never a test: nothing here passes or fails on a figure.
# WATCH_WAYS, a shell pattern, picks the ways by name.
# usage: watch_bench.sh BUILD [WINDOWS_BUILD]
#   (WINDOWS_BUILD: the Windows build, with its zip, framematch.exe,
#   windowprobe.exe and template prefix, as its tests leave it)
set -euo pipefail
build=$(cd "$1" && pwd)
windows=${2:+$(cd "$2" && pwd)}
if [ -n "$windows" ] && [ ! -f "$windows/qev_demo-windows.zip" ]; then
    echo "watch_bench: $windows has made no qev_demo-windows.zip (cpack --preset windows): the ways under Wine are left out" >&2
    windows=
fi
seconds=${WATCH_SECONDS:-30}
warm=${WATCH_WARM_SECONDS:-5}
here=$(cd "$(dirname "$0")" && pwd)
hertz=$(getconf CLK_TCK)

work=$(mktemp -d)
xvfb_pid=
wm_pid=
run_pid=
# Every process of a run carries this in its environment.
mark="QEV_WATCH_RUN=$$-$RANDOM"
stop_run() {
    [ -n "$run_pid" ] && { kill "$run_pid" 2>/dev/null || true; wait "$run_pid" 2>/dev/null || true; }
    run_pid=
    [ -n "${WINEPREFIX:-}" ] && { wineserver -k 2>/dev/null || true; }
    [ -n "$wm_pid" ] && { kill "$wm_pid" 2>/dev/null || true; wait "$wm_pid" 2>/dev/null || true; }
    wm_pid=
}
cleanup() {
    stop_run
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The processes of this run, one "pid ticks name" a line.
ticks() {
    local p
    for p in /proc/[0-9]*; do
        grep -qzx "$mark" "$p/environ" 2>/dev/null || continue
        awk -v p="${p#/proc/}" '{name = $0; sub(/^[^(]*\(/, "", name); sub(/\).*$/, "", name)
            gsub(/[^A-Za-z0-9_.-]/, "_", name); sub(/^.*\) /, ""); print p, $12 + $13, name}' \
            "$p/stat" 2>/dev/null || true
    done
}
# The share of a core, in percent, between two lists of ticks and the
# seconds between them, in all and by process name ("share", "parts"): a
# process new in the second counts from 0.
share() {
    awk -v s="$3" -v hz="$hertz" 'NR == FNR {t[$1] = $2; next}
        {d = $2 - ($1 in t ? t[$1] : 0); sum += d; by[$3] += d}
        END {printf "%.2f, \"parts\": {", sum * 100 / hz / s
             sep = ""; for (n in by) if (by[n] > 0) {printf "%s\"%s\": %.2f", sep, n, by[n] * 100 / hz / s; sep = ", "}
             printf "}"}' "$1" "$2"
}
now() { date +%s%N; }

# screen WIDTHxHEIGHT [wm]: a fresh Xvfb (as tests/xvfb.sh starts one),
# the mark in its environment, and openbox on it when asked.
screen() {
    [ -n "$xvfb_pid" ] && { kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null || true; }
    rm -f "$work/display"
    env "$mark" Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
    DISPLAY=":$(cat "$work/display")"
    export DISPLAY
    if [ "${2:-}" = wm ]; then
        env "$mark" openbox >/dev/null 2>&1 &
        wm_pid=$!
        sleep 1
    fi
}

# report WAY FRAMES_A_SECOND SHARE (share's output: the share, then its parts)
report() {
    printf '{"way": "%s", "fps": %s, "share": %s, "seconds": %s}\n' "$1" "$2" "$3" "$seconds"
}

# native WAY SCREEN [wm] -- LAUNCHER ARGUMENT...: the launcher with the frame
# counter in front of SDL.
native() {
    local way=$1 size=$2 wm=$3
    shift 4
    # shellcheck disable=SC2254
    case "$way" in ${WATCH_WAYS:-*}) ;; *) return ;; esac
    screen "$size" "$wm"
    head -c 8 /dev/zero >"$work/count"
    env "$mark" LD_PRELOAD="$build/presentcount.so" QEV_BENCH_COUNT_FILE="$work/count" \
        TMPDIR="$work" "$@" >/dev/null 2>"$work/errors" &
    run_pid=$!
    sleep "$warm"
    local c0 c1 t0 t1
    ticks >"$work/t0"
    t0=$(now)
    c0=$(od -An -tu8 "$work/count" | tr -d ' ')
    sleep "$seconds"
    c1=$(od -An -tu8 "$work/count" | tr -d ' ')
    t1=$(now)
    ticks >"$work/t1"
    stop_run
    report "$way" "$(awk -v a="$c0" -v b="$c1" -v t="$((t1 - t0))" 'BEGIN {printf "%.2f", (b - a) * 1e9 / t}')" \
        "$(share "$work/t0" "$work/t1" "$(awk -v t="$((t1 - t0))" 'BEGIN {print t / 1e9}')")"
}

# Under Wine: the frame a capture shows at SCALE, placed at X,Y, among the
# first LIMIT, and when it was taken: "FRAME NANOSECONDS" (a few tries, a
# capture may catch a frame half drawn).
wine_frame() {
    local scale=$1 x=$2 y=$3 limit=$4 before after matched
    for _ in 1 2 3 4 5; do
        before=$(now)
        xwd -root -silent >"$work/screen.xwd"
        after=$(now)
        convert "xwd:$work/screen.xwd" -crop "$((800 * scale))x$((600 * scale))+$x+$y" +repage \
            -sample 800x600 "$work/screen.ppm"
        matched=$(wine "$windows/framematch.exe" "$work/screen.ppm" 0 0 "$work/run/qev.pcx" "$limit" \
            2>/dev/null | tr -d '\r') || true
        case "$matched" in "frame "*) echo "${matched#frame } $(((before + after) / 2))"; return ;; esac
    done
    echo "no frame"
}

# windows WAY SCREEN SCALE X Y PROGRAM ARGUMENT...: a program of the
# Windows download under Wine, in a fresh prefix, its frame at X, Y (or, for
# "window", the client area of SDL's window).
windows() {
    local way=$1 size=$2 scale=$3 x=$4 y=$5
    shift 5
    # shellcheck disable=SC2254
    case "$way" in ${WATCH_WAYS:-*}) ;; *) return ;; esac
    screen "$size" wm
    rm -rf "$work/run" "$work/prefix"
    mkdir -p "$work/run"
    (cd "$work" && cmake -E tar xf "$windows/qev_demo-windows.zip" && mv qev_demo-windows/* run/)
    export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
    QEV_WINE_TEMPLATE="$windows/wine-prefix" "$here/../cmake/wine-run.sh" --prefix "$WINEPREFIX" >/dev/null
    (cd "$work/run" && exec env "$mark" wine "$@" >/dev/null 2>&1) &
    run_pid=$!
    sleep "$((warm + 5))"
    if [ "$x" = window ]; then
        read -r _ x y _ <<<"$(wine "$windows/windowprobe.exe" SDL_app 60 --where 2>/dev/null | tr -d '\r')"
    fi
    local f0 f1 limit
    limit=$((70 * (warm + 10 + seconds + 10)))
    read -r f0 t0 <<<"$(wine_frame "$scale" "$x" "$y" "$limit")"
    ticks >"$work/t0"
    sleep "$seconds"
    ticks >"$work/t1"
    read -r f1 t1 <<<"$(wine_frame "$scale" "$x" "$y" "$limit")"
    stop_run
    unset WINEPREFIX
    local fps=null
    [ "$f0" != no ] && [ "$f1" != no ] &&
        fps=$(awk -v a="$f0" -v b="$f1" -v t="$((t1 - t0))" 'BEGIN {printf "%.2f", (b - a) * 1e9 / t}')
    report "$way" "$fps" "$(share "$work/t0" "$work/t1" "$seconds")"
}

launcher=$build/qev-demo
native "window 1x" 1920x1080 wm -- "$launcher"
native "window 3x" 3840x2160 wm -- "$launcher"
native "full screen 3x" 3840x2160 wm -- "$launcher" --fullscreen
native "the hack 1x" 1920x1080 nowm -- "$launcher" --root
native "the hack 3x" 3840x2160 nowm -- "$launcher" --root
if [ -n "$windows" ]; then
    windows "Windows demo" 1920x1080 1 window - qev_demo.exe
    windows "Windows .scr /s 1x" 1024x768 1 112 84 qev-demo.scr /s
    windows "Windows .scr /s 3x" 3840x2160 3 720 180 qev-demo.scr /s
fi
