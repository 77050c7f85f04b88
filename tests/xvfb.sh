# An X server of the test's own, sourced by the tests that need a real
# window: start_xvfb WIDTHxHEIGHT [ARG]... starts Xvfb on a free display
# (replacing one this test started before), with any further arguments,
# keeps its log in $work, and exports DISPLAY. The caller sets $work and xvfb_pid= and kills $xvfb_pid when done.
start_xvfb() {
    [ -n "$xvfb_pid" ] && { kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null || true; }
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp "${@:2}" 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
    export DISPLAY=":$(cat "$work/display")"
}
