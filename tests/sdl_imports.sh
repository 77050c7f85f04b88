#!/bin/bash
# The SDL functions a program imports are exactly the ones it is meant to
# call: the specified calls, the off-screen surface and blit for a display of
# another layout, and the video driver's name for the display-less check.
# The Windows program also imports what SDL's start-up module calls.
# usage: sdl_imports.sh linux qev_demo_linux | sdl_imports.sh windows qev_demo.exe
set -euo pipefail
kind=$1 program=$2

calls="SDL_Init SDL_InitSubSystem SDL_SetVideoMode SDL_LockSurface SDL_UnlockSurface
SDL_UpdateRect SDL_PollEvent SDL_Quit SDL_CreateRGBSurface SDL_FreeSurface SDL_UpperBlit
SDL_VideoDriverName"
case "$kind" in
linux)
    imported=$(nm -D --undefined-only "$program" | awk '{print $NF}' | sed 's/@.*//' | grep '^SDL_' || true)
    ;;
windows)
    # SDL's start-up module: it starts SDL before main and hands it the
    # program's module; the rest it uses to read the command line and the
    # environment.
    calls="$calls SDL_SetModuleHandle SDL_GetError SDL_getenv SDL_strlcpy SDL_strlcat"
    # objdump lists each DLL's imports under its "DLL Name:" line, up to a
    # blank line.
    imported=$(x86_64-w64-mingw32-objdump -p "$program" |
        awk '/DLL Name:/ {dll = $3; next} /^$/ {dll = ""} dll == "SDL.dll" && NF >= 2 {print $NF}' |
        grep '^SDL_' || true)
    ;;
*)
    echo "unknown kind $kind"
    exit 2
    ;;
esac

want=$(echo $calls | tr ' ' '\n' | sort)
got=$(echo "$imported" | sort -u)
if [ "$got" != "$want" ]; then
    echo "$program imports other SDL functions than expected:"
    diff <(echo "$want") <(echo "$got") | sed -n 's/^> /  extra: /p; s/^< /  missing: /p'
    exit 1
fi
echo "$program imports exactly the $(echo "$want" | wc -l) expected SDL functions"
