#!/bin/bash
# Runs a Windows program under Wine, the Windows build's emulator: in the
# Wine prefix WINEPREFIX names, or else in a fresh one of its own, gone when
# the program ends, so that no run touches the user's own prefix. A fresh
# prefix is a copy of the template QEV_WINE_TEMPLATE names, when set (made
# there once, and again for another Wine: a copy takes a second or two,
# setting a prefix up ten or more); else it is set up anew. Wine's debug messages and its
# Mono and Gecko installers are left out.
# usage: wine-run.sh PROGRAM.exe [ARGUMENT...]
#        wine-run.sh --prefix DIR  (makes DIR such a fresh prefix)
export WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win64

# set_up DIR: a new prefix in DIR.
set_up() {
    WINEPREFIX=$1 wineboot -i >/dev/null 2>&1 ||
        { echo "wine-run.sh: Wine could not set up a prefix in $1" >&2; return 1; }
}

# new_prefix DIR: DIR, which does not exist, made a fresh prefix.
new_prefix() {
    local template=${QEV_WINE_TEMPLATE:-} made_by
    [ -n "$template" ] || { set_up "$1"; return; }
    made_by=$(wine --version) || return 1
    # One run makes the template while the others wait for it.
    (
        flock 9
        [ "$(cat "$template/qev-made-by" 2>/dev/null)" = "$made_by" ] && exit 0
        rm -rf "$template"
        set_up "$template" || exit 1
        # Its registry written out before it is copied.
        WINEPREFIX=$template wineserver -w
        echo "$made_by" >"$template/qev-made-by"
    ) 9>"$template.lock" || return 1
    cp -a "$template" "$1"
}

if [ "${1:-}" = "--prefix" ]; then
    new_prefix "$2"
    exit
fi
[ -n "${WINEPREFIX:-}" ] && exec wine "$@"
work=$(mktemp -d) || exit 1
export WINEPREFIX=$work/prefix
trap 'wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
new_prefix "$WINEPREFIX" || exit 1
wine "$@"
