#!/bin/bash
# Builds the picture tool's decoders for Windows (x86_64, MinGW-w64) as
# static libraries from Debian's source packages, all of it inside OUT:
# libpng, libjpeg-turbo, giflib and stb, each unpacked into OUT/PACKAGE/source
# (where the zip takes their licences from) and installed into OUT/install.
# zlib is Debian's own MinGW build (libz-mingw-w64-dev). Built with the
# same options as Debian's Linux packages where they decide what is decoded
# (libjpeg-turbo: the libjpeg 6b interface, arithmetic coding), so that the
# tool's output is the same on both. A package already installed in OUT at
# its version is not built again.
# usage: build-decoders-windows.sh OUT
set -euo pipefail
out=$1
mkdir -p "$out"
out=$(cd "$out" && pwd)
scripts=$(cd "$(dirname "$0")" && pwd)
host=x86_64-w64-mingw32
prefix=$out/install
jobs=$(nproc)
# The versions of Debian 12's Linux packages the tool is built with there.
# libpng1.6's latest fix is published in the security suite without its
# source, so the one before it in the main archive is built.
PACKAGES="libpng1.6=1.6.39-2+deb12u5 libjpeg-turbo=1:2.1.5-2 giflib=5.2.1-2.5+deb12u1
libstb=0.0~git20220908.8b5f1f3+ds-1"
zlib=/usr/$host/lib/libz.a
if [ ! -f "$zlib" ] || [ ! -f "/usr/$host/include/zlib.h" ]; then
    echo "build-decoders-windows: no zlib for MinGW-w64 ($zlib): install libz-mingw-w64-dev" >&2
    exit 1
fi
mkdir -p "$prefix/include" "$prefix/lib"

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
}

for entry in $PACKAGES; do
    package=${entry%%=*} version=${entry#*=}
    stamp=$prefix/built-$package
    [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ] && continue
    "$scripts/debian-source.sh" "$package" "$version" "$out/$package"
    rm -rf "$out/$package/obj"
    mkdir -p "$out/$package/obj"
    case $package in
    libpng1.6) build=build_libpng ;;
    libjpeg-turbo) build=build_libjpeg_turbo ;;
    *) build=build_$package ;;
    esac
    "$build" "$out/$package/source" "$out/$package/obj"
    echo "$version" >"$stamp"
    echo "$package $version for Windows: $prefix"
done
