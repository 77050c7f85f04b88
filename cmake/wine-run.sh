#!/bin/sh
# Runs a Windows program under Wine, the Windows build's emulator: in the
# Wine prefix WINEPREFIX names, or else in a fresh one of its own, gone when
# the program ends, so that no run touches the user's own prefix. Wine's
# debug messages and its Mono and Gecko installers are left out.
# usage: wine-run.sh PROGRAM.exe [ARGUMENT...]
export WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
[ -n "${WINEPREFIX:-}" ] && exec wine "$@"
WINEPREFIX=$(mktemp -d) || exit 1
export WINEPREFIX WINEARCH=win64
trap 'wineserver -k 2>/dev/null; rm -rf "$WINEPREFIX"' EXIT
if ! wineboot -i >/dev/null 2>&1; then
    echo "wine-run.sh: Wine could not set up a prefix in $WINEPREFIX" >&2
    exit 1
fi
wine "$@"
