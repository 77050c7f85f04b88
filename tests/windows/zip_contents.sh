#!/bin/bash
# The Windows download holds exactly its files in one folder, and every DLL
# its programs load is either beside them or one that every Windows has: no
# MinGW runtime is left for the user to find. Each program imports just the
# DLLs it is meant to (the decoders are in the picture tool, the launcher
# and the screensaver, but libheif, a DLL with libde265 and dav1d beside it,
# which they load only to read a HEIF file; SDL in the demo alone), SDL.dll carries no debug sections and no symbol
# table, and each licence is the text it is named for.
# usage: zip_contents.sh ZIP
set -euo pipefail
zip=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cmake -E tar xf "$zip")

want="qev_demo-windows/
qev_demo-windows/LICENSE.txt
qev_demo-windows/README.txt
qev_demo-windows/SDL-COPYING.txt
qev_demo-windows/SDL.dll
qev_demo-windows/dav1d-COPYING.txt
qev_demo-windows/giflib-COPYING.txt
qev_demo-windows/libdav1d.dll
qev_demo-windows/libde265-COPYING.txt
qev_demo-windows/libde265.dll
qev_demo-windows/libheif-COPYING.txt
qev_demo-windows/libheif.dll
qev_demo-windows/libjpeg-turbo-LICENSE.txt
qev_demo-windows/libjpeg-turbo-README-ijg.txt
qev_demo-windows/libpng-LICENSE.txt
qev_demo-windows/libwebp-COPYING.txt
qev_demo-windows/libwebp-PATENTS.txt
qev_demo-windows/qev-demo.exe
qev_demo-windows/qev-demo.scr
qev_demo-windows/qev.pcx
qev_demo-windows/qev_demo.exe
qev_demo-windows/qev_heightmap.exe
qev_demo-windows/sdl-wait-for-display.patch
qev_demo-windows/sdlmain-exit-status.patch
qev_demo-windows/stb-LICENSE.txt
qev_demo-windows/zlib-copyright.txt"
got=$(cd "$work" && find . -mindepth 1 | sed 's#^\./##; t; s#$##' | while read -r f; do
    [ -d "$work/$f" ] && echo "$f/" || echo "$f"; done | LC_ALL=C sort)
if [ "$got" != "$want" ]; then
    echo "the zip holds other files than expected:"
    diff <(echo "$want") <(echo "$got") | sed -n 's/^> /  extra: /p; s/^< /  missing: /p'
    exit 1
fi

# DLLs of Windows itself (any version since XP).
system="advapi32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll shell32.dll user32.dll winmm.dll"
status=0
for binary in "$work"/qev_demo-windows/*.exe "$work"/qev_demo-windows/*.scr "$work"/qev_demo-windows/*.dll; do
    for dll in $(x86_64-w64-mingw32-objdump -p "$binary" | awk '/DLL Name:/ {print $3}'); do
        lower=$(echo "$dll" | tr 'A-Z' 'a-z')
        if ! echo " $system " | grep -q " $lower " && [ ! -f "$work/qev_demo-windows/$dll" ]; then
            echo "$(basename "$binary") needs $dll, which is neither in the zip nor part of Windows"
            status=1
        fi
    done
done

# What each binary imports, by DLL, lower case.
imports() {
    x86_64-w64-mingw32-objdump -p "$work/qev_demo-windows/$1" | awk '/DLL Name:/ {print tolower($3)}' |
        LC_ALL=C sort | tr '\n' ' '
}
while read -r binary expected; do
    got=$(imports "$binary")
    [ "$got" = "$expected " ] ||
        { echo "$binary imports $got, not $expected"; status=1; }
done <<'EOF_IMPORTS'
qev_demo.exe kernel32.dll msvcrt.dll sdl.dll user32.dll
qev-demo.exe gdi32.dll kernel32.dll msvcrt.dll shell32.dll user32.dll
qev_heightmap.exe kernel32.dll msvcrt.dll
qev-demo.scr comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll shell32.dll user32.dll
libheif.dll kernel32.dll libdav1d.dll libde265.dll msvcrt.dll
libde265.dll kernel32.dll msvcrt.dll
libdav1d.dll kernel32.dll msvcrt.dll
EOF_IMPORTS
# Those that read pictures load libheif.dll when they read a HEIF file,
# through a delay-load import that names it: not outright, so that they
# start in any folder (heifload_windows.cpp).
for binary in qev-demo.exe qev_heightmap.exe qev-demo.scr; do
    grep -qa 'libheif\.dll' "$work/qev_demo-windows/$binary" ||
        { echo "$binary does not name libheif.dll"; status=1; }
done
if x86_64-w64-mingw32-objdump -h "$work/qev_demo-windows/SDL.dll" | grep -q '\.debug'; then
    echo "SDL.dll keeps debug sections"
    status=1
fi
if ! x86_64-w64-mingw32-objdump -t "$work/qev_demo-windows/SDL.dll" | grep -qx 'no symbols'; then
    echo "SDL.dll keeps its symbol table"
    status=1
fi

# Each licence file holds the text it is named for.
while IFS='|' read -r file text; do
    grep -qF "$text" "$work/qev_demo-windows/$file" || { echo "$file lacks \"$text\""; status=1; }
done <<'EOF_LICENCES'
SDL-COPYING.txt|GNU LESSER GENERAL PUBLIC LICENSE
libpng-LICENSE.txt|PNG Reference Library License
libjpeg-turbo-LICENSE.txt|The Modified (3-clause) BSD License
libjpeg-turbo-LICENSE.txt|The IJG (Independent JPEG Group) License
libjpeg-turbo-README-ijg.txt|LEGAL ISSUES
giflib-COPYING.txt|Permission is hereby granted
stb-LICENSE.txt|Public Domain
libwebp-COPYING.txt|Copyright (c) 2010, Google Inc.
libwebp-PATENTS.txt|Additional IP Rights Grant (Patents)
zlib-copyright.txt|License: Zlib
libheif-COPYING.txt|GNU Lesser General Public License
libde265-COPYING.txt|GNU Lesser General Public License
dav1d-COPYING.txt|VideoLAN and dav1d authors
EOF_LICENCES
# The README starts a Windows user on qev-demo.exe, and says what each of
# the demo's "Erreur" boxes means.
readme="$work/qev_demo-windows/README.txt"
sed -n 3p "$readme" | grep -q '^Drop a picture on qev-demo.exe' ||
    { echo "README.txt does not start with qev-demo.exe"; status=1; }
for line in 'opens an empty console window' 'Erreur1   SDL itself' 'Erreur2   SDL.s video' 'Erreur3   no 800 x 600'; do
    grep -q "$line" "$readme" || { echo "README.txt lacks \"$line\""; status=1; }
done
[ "$status" = 0 ] && echo "the zip holds its $(echo "$want" | wc -l) entries, and needs no DLL but its own and Windows' own"
exit $status
