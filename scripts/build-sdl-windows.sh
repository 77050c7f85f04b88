#!/bin/bash
# Builds SDL 1.2 for Windows (x86_64, MinGW-w64) from Debian's source
# package, all of it inside OUT: the source is fetched and checked as
# fetch-debian-source.sh does; the project's patches are applied; SDL.dll,
# its import library, the start-up module and the headers go to
# OUT/install. With the source already in OUT, nothing is downloaded.
# usage: build-sdl-windows.sh PACKAGE VERSION OUT [PATCH...]
set -euo pipefail
package=$1 version=$2 out=$3
shift 3
mkdir -p "$out"
out=$(cd "$out" && pwd)
host=x86_64-w64-mingw32

# Debian's source, checked and unpacked into OUT/source.
"$(dirname "$0")/fetch-debian-source.sh" "$package" "$version" "$out"
rm -rf "$out/obj" "$out/install"
for p in "$@"; do
    patch -s -p1 -d "$out/source" <"$p"
done

mkdir -p "$out/obj"
cd "$out/obj"
# GDI (windib) is SDL's first video driver on Windows. No stdio
# redirection: a console program's output stays on its console.
"$out/source/configure" --host=$host --prefix="$out/install" --disable-static \
    --disable-stdio-redirect >configure.log 2>&1 ||
    { tail -n 20 configure.log >&2; exit 1; }
make -j "$(nproc)" >make.log 2>&1 || { tail -n 20 make.log >&2; exit 1; }
make install >install.log 2>&1 || { tail -n 20 install.log >&2; exit 1; }
echo "SDL $version for Windows: $out/install"
