#!/bin/sh
# Runs a Windows program under Wine, the Windows build's emulator: in the
# Wine prefix WINEPREFIX names, or else in a fresh one of its own, gone when
# the program ends, so that no run touches the user's own prefix. Wine's
# debug messages and its Mono and Gecko installers are left out.
# usage: wine-run.sh PROGRAM.exe [ARGUMENT...]
export WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
[ -n "${WINEPREFIX:-}" ] && exec wine "$@"
WINEPREFIX=$(mktemp -d) || exit 1
export WINEPREFIX
status=0
wine "$@" || status=$?
wineserver -k 2>/dev/null
rm -rf "$WINEPREFIX"
exit $status
