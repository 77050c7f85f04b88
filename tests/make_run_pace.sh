#!/bin/bash
# `make run` starts the launcher with the compatibility layer's vsync on,
# and keeps a value the user set. Read from the commands make would run.
# usage: make_run_pace.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
# Not the outer make's job server or flags: this make only prints.
run_line() {
    env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL "$@" make -s -n -C "$source_dir" run |
        grep -o 'SDL12COMPAT_SYNC_TO_VBLANK=[^ ]* ./qev-demo'
}
check() {
    local what=$1 want=$2 got
    shift 2
    got=$(run_line "$@")
    case "$got" in
    *"SDL12COMPAT_SYNC_TO_VBLANK=$want ./qev-demo") echo "$what: $got" ;;
    *)
        echo "$what: expected SDL12COMPAT_SYNC_TO_VBLANK=$want in: $got"
        exit 1
        ;;
    esac
}
check "unset" 1 -u SDL12COMPAT_SYNC_TO_VBLANK
check "set to 0 by the user" 0 SDL12COMPAT_SYNC_TO_VBLANK=0
check "set to 1 by the user" 1 SDL12COMPAT_SYNC_TO_VBLANK=1
