#!/bin/bash
# The Windows download holds exactly its files in one folder, and every DLL
# its programs load is either beside them or one that every Windows has: no
# MinGW runtime is left for the user to find.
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
qev_demo-windows/qev.pcx
qev_demo-windows/qev_demo.exe
qev_demo-windows/sdlmain-exit-status.patch"
got=$(cd "$work" && find . -mindepth 1 | sed 's#^\./##; t; s#$##' | while read -r f; do
    [ -d "$work/$f" ] && echo "$f/" || echo "$f"; done | LC_ALL=C sort)
if [ "$got" != "$want" ]; then
    echo "the zip holds other files than expected:"
    diff <(echo "$want") <(echo "$got") | sed -n 's/^> /  extra: /p; s/^< /  missing: /p'
    exit 1
fi

# DLLs of Windows itself (any version since XP).
system="advapi32.dll gdi32.dll kernel32.dll msvcrt.dll user32.dll winmm.dll"
status=0
for binary in "$work"/qev_demo-windows/*.exe "$work"/qev_demo-windows/*.dll; do
    for dll in $(x86_64-w64-mingw32-objdump -p "$binary" | awk '/DLL Name:/ {print $3}'); do
        lower=$(echo "$dll" | tr 'A-Z' 'a-z')
        if ! echo " $system " | grep -q " $lower " && [ ! -f "$work/qev_demo-windows/$dll" ]; then
            echo "$(basename "$binary") needs $dll, which is neither in the zip nor part of Windows"
            status=1
        fi
    done
done
grep -q 'GNU LESSER GENERAL PUBLIC LICENSE' "$work/qev_demo-windows/SDL-COPYING.txt" ||
    { echo "SDL-COPYING.txt is not SDL's LGPL text"; status=1; }
[ "$status" = 0 ] && echo "the zip holds its $(echo "$want" | wc -l) entries, and needs no DLL but SDL.dll and Windows' own"
exit $status
