#!/bin/bash
# Builds the picture tool's decoders for Windows (x86_64, MinGW-w64) as
# static libraries from Debian's source packages into PREFIX, where the
# Windows build finds them beside SDL (headers in include/, libraries in
# lib/, each licence in share/doc/NAME/, the zip's source for them): libpng,
# libjpeg-turbo, giflib and stb, the packages and versions
# packaging/windows/decoder-sources.txt names, those of Debian 12's Linux
# packages the Linux tool is built with (libpng1.6's latest fix is published
# in the security suite without its source, so the one before it, in the
# main archive, is named). zlib is Debian's own MinGW build
# (libz-mingw-w64-dev). Each is built with the options of Debian's Linux
# package where they decide what is decoded (libjpeg-turbo: the libjpeg 6b
# interface, arithmetic coding), so that the tool's output is the same on
# both. The sources are fetched and unpacked in PREFIX/decoders/ by
# debian-source.sh; a package already built at its version is not built
# again.
# usage: build-decoders-windows.sh PREFIX
set -euo pipefail
windows=$(cd "$(dirname "$0")/../packaging/windows" && pwd)
scripts=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$1"
prefix=$(cd "$1" && pwd)
host=x86_64-w64-mingw32
jobs=$(nproc)
zlib=/usr/$host/lib/libz.a
if [ ! -f "$zlib" ] || [ ! -f "/usr/$host/include/zlib.h" ]; then
    echo "build-decoders-windows: no zlib for MinGW-w64 ($zlib): install libz-mingw-w64-dev" >&2
    exit 1
fi
mkdir -p "$prefix/include" "$prefix/lib"

# Installs licence files of the unpacked source src as share/doc/NAME/.
install_licences() {
    local src=$1 name=$2
    shift 2
    mkdir -p "$prefix/share/doc/$name"
    for f in "$@"; do
        cp "$src/$f" "$prefix/share/doc/$name/"
    done
}

# Runs a build step quietly, showing the end of its log when it fails.
step() {
    local log=$1
    shift
    "$@" >"$log" 2>&1 || { tail -n 30 "$log" >&2; exit 1; }
}

build_libpng() {
    local src=$1 obj=$2
    (cd "$obj" && step configure.log "$src/configure" --host=$host --prefix="$prefix" \
        --disable-shared --enable-static CPPFLAGS="-I/usr/$host/include" CFLAGS="-O2" &&
        step make.log make -j "$jobs" libpng16.la && step install.log make install-libLTLIBRARIES \
        install-nodist_pkgincludeHEADERS install-pkgincludeHEADERS install-binSCRIPTS \
        install-pkgconfigDATA install-header-links install-library-links)
    install_licences "$src" libpng LICENSE
}

build_libjpeg_turbo() {
    local src=$1 obj=$2
    # No NASM here: the decoder's C code gives the same pixels as its SIMD
    # code.
    (cd "$obj" && step configure.log cmake "$src" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$scripts/../cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DENABLE_SHARED=OFF \
        -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF &&
        step make.log cmake --build . --target jpeg-static &&
        cp libjpeg.a "$prefix/lib/libjpeg.a" &&
        cp jconfig.h "$src/jerror.h" "$src/jmorecfg.h" "$src/jpeglib.h" "$prefix/include/")
    install_licences "$src" libjpeg-turbo LICENSE.md README.ijg
}

build_giflib() {
    local src=$1 obj=$2
    local sources="dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize"
    for s in $sources; do
        step "$obj/$s.log" $host-gcc -O2 -Wall -c "$src/$s.c" -o "$obj/$s.o"
    done
    rm -f "$prefix/lib/libgif.a"
    $host-ar rcs "$prefix/lib/libgif.a" "$obj"/*.o
    cp "$src/gif_lib.h" "$prefix/include/"
    install_licences "$src" giflib COPYING
}

# Debian builds each header's implementation in a file of its own, with
# these flags; the tool uses the writer and the resizer.
build_libstb() {
    local src=$1 obj=$2
    mkdir -p "$prefix/include/stb"
    for h in stb_image_write stb_image_resize stb_image; do
        local macro
        macro=$(echo "$h" | tr a-z A-Z)_IMPLEMENTATION
        step "$obj/$h.log" $host-gcc -O2 -Wall -fwrapv -DSTB_DEFINE -DSTB_PERFECT_HASH \
            -D"$macro" -x c -c "$src/$h.h" -o "$obj/$h.o"
        cp "$src/$h.h" "$prefix/include/stb/"
    done
    rm -f "$prefix/lib/libstb.a"
    $host-ar rcs "$prefix/lib/libstb.a" "$obj"/*.o
    install_licences "$src" stb LICENSE
}

while read -r package version <&3; do
    [ -n "$package" ] || continue
    out=$prefix/decoders/$package
    stamp=$prefix/share/doc/built-from-$package
    [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$package $version" ] && continue
    "$scripts/debian-source.sh" "$package" "$version" "$out"
    rm -rf "$out/obj"
    mkdir -p "$out/obj"
    case $package in
    libpng1.6) build_libpng "$out/source" "$out/obj" ;;
    libjpeg-turbo) build_libjpeg_turbo "$out/source" "$out/obj" ;;
    giflib) build_giflib "$out/source" "$out/obj" ;;
    libstb) build_libstb "$out/source" "$out/obj" ;;
    *) echo "build-decoders-windows: no build for $package" >&2; exit 1 ;;
    esac
    echo "$package $version" >"$stamp"
    echo "$package $version for Windows: $prefix"
done 3<"$windows/decoder-sources.txt"
