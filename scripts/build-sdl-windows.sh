#!/bin/bash
# Builds SDL 1.2 for Windows (x86_64, MinGW-w64) from Debian's source
# package into PREFIX, where the Windows build finds it (SDL.dll in bin/, its
# import library and the start-up module in lib/, the headers in
# include/SDL/, the licence in share/doc/SDL/), and does nothing when PREFIX
# already holds this very build. The package and its version are
# packaging/windows/sdl-source.txt; the project's patches there are applied.
# apt fetches the source from the Debian archive this system's apt already
# uses, through a private sources list (the system's apt set-up is left as
# it is), and checks it against the archive's signed index. With the source
# already in PREFIX/sdl, nothing is downloaded.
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

# The archive: the one the system's own sources name for Debian's main
# component (not its security or updates suites).
archive=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' \
    'Created-By: Packages' 'Label: Debian' 'Component: main' | head -n 1)
if [ -z "$archive" ]; then
    echo "build-sdl-windows: the system's apt sources name no Debian archive to fetch $package from" >&2
    exit 1
fi
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
signed=
[ -f "$keyring" ] && signed="[signed-by=$keyring] "

apt_dir=$out/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
echo "deb-src $signed$archive main" >"$apt_dir/sources.list"
# Files stay owned by whoever runs this: apt's download user may not be able
# to write into a build folder.
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
    -o "APT::Sandbox::User=$(id -un)")
if ! ls "$apt_dir/lists/"*Sources* >/dev/null 2>&1; then
    apt-get "${apt_options[@]}" -q update >"$apt_dir/update.log" 2>&1 ||
        { cat "$apt_dir/update.log" >&2; exit 1; }
fi
mkdir -p "$out/download"
# apt checks a file already there against the index and fetches only what is
# missing or differs.
(cd "$out/download" &&
    apt-get "${apt_options[@]}" -q source --download-only "$package=$version") \
    >"$apt_dir/source.log" 2>&1 || { cat "$apt_dir/source.log" >&2; exit 1; }

# apt has checked every file of the source package against the signed
# index, so dpkg-source need not look for the uploader's key.
rm -rf "$out/source" "$out/obj"
dpkg-source --no-check -x "$out/download/${package}_${version#*:}.dsc" "$out/source" >/dev/null
for p in "${patches[@]}"; do
    patch -s -p1 -d "$out/source" <"$p"
done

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
