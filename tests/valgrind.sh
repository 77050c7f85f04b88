#!/bin/bash
# A whole run of the demo under valgrind memcheck: the dummy video driver,
# FRAMES frames, then a quit from the preload library. Passes when memcheck
# finds no invalid access, the run ends normally after every frame, and the
# height map is not among the blocks left at exit.
# usage: valgrind.sh DEMO HOOK PICTURE
set -euo pipefail
demo=$1 hook=$2 picture=$3
frames=${QEV_VALGRIND_FRAMES:-300}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$picture" "$work/qev.pcx"

status=0
(cd "$work" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy LD_PRELOAD="$hook" \
    QEV_HOOK_LOG="$work/calls.log" QEV_HOOK_QUIT_AFTER="$frames" \
    valgrind --error-exitcode=99 --leak-check=full --show-leak-kinds=all \
        --errors-for-leak-kinds=definite --suppressions="$here/valgrind.supp" \
        --log-file="$work/memcheck.log" "$demo") || status=$?

fail() {
    echo "$1"
    cat "$work/memcheck.log"
    exit 1
}
[ "$status" = "0" ] || fail "the demo under memcheck exited with status $status"
presented=$(grep -c '^SDL_UpdateRect' "$work/calls.log" || true)
[ "$presented" = "$frames" ] || fail "$presented frames presented instead of $frames"
# 800 * 600 colour words.
if grep -q '1,920,000 bytes in 1 blocks' "$work/memcheck.log"; then
    fail "the height map was not freed"
fi
grep 'ERROR SUMMARY' "$work/memcheck.log"
