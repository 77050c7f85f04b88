#!/bin/bash
# Builds SDL 1.2 for Windows (x86_64, MinGW-w64) from Debian's source
# package into PREFIX, where the Windows build finds it (SDL.dll in bin/, its
# import library and the start-up module in lib/, the headers in
# include/SDL/, the licence in share/doc/SDL/), and does nothing when PREFIX
# already holds this very build. The package and its version are
# packaging/windows/sdl-source.txt; the project's patches there are applied.
# debian-source.sh fetches the source from the Debian archive this system's
# apt already uses and checks it against the archive's signed index. With
# the source already in PREFIX/sdl, nothing is downloaded.
# usage: build-sdl-windows.sh PREFIX
set -euo pipefail
windows=$(cd "$(dirname "$0")/../packaging/windows" && pwd)
read -r package version <"$windows/sdl-source.txt"
patches=("$windows"/*.patch)
mkdir -p "$1"
prefix=$(cd "$1" && pwd)
out=$prefix/sdl
# What was built, and from what: the same again is nothing to do.
built="$package $version $(cat "${patches[@]}" | sha256sum | cut -d' ' -f1)"
if [ -f "$prefix/bin/SDL.dll" ] && [ "$(cat "$prefix/share/doc/SDL/built-from" 2>/dev/null)" = "$built" ]; then
    exit 0
fi
mkdir -p "$out"
host=x86_64-w64-mingw32

"$(dirname "$0")/debian-source.sh" "$package" "$version" "$out" "${patches[@]}"
rm -rf "$out/obj"
mkdir -p "$out/obj"
cd "$out/obj"
# GDI (windib) is SDL's first video driver on Windows. No stdio
# redirection: a console program's output stays on its console.
"$out/source/configure" --host=$host --prefix="$prefix" --disable-static \
    --disable-stdio-redirect >configure.log 2>&1 ||
    { tail -n 20 configure.log >&2; exit 1; }
make -j "$(nproc)" >make.log 2>&1 || { tail -n 20 make.log >&2; exit 1; }
make install >install.log 2>&1 || { tail -n 20 install.log >&2; exit 1; }
mkdir -p "$prefix/share/doc/SDL"
cp "$out/source/COPYING" "$prefix/share/doc/SDL/COPYING"
echo "$built" >"$prefix/share/doc/SDL/built-from"
echo "SDL $version for Windows: $prefix"
