#!/bin/bash
# Builds SDL 1.2 for Windows (x86_64, MinGW-w64) from Debian's source
# package, all of it inside OUT: apt fetches the source from the Debian
# archive this system's apt already uses, through a private sources list
# (the system's apt set-up is left as it is), and checks it against the
# archive's signed index; the project's patches are applied; SDL.dll,
# its import library, the start-up module and the headers go to
# OUT/install. With the source already in OUT, nothing is downloaded.
# usage: build-sdl-windows.sh PACKAGE VERSION OUT [PATCH...]
set -euo pipefail
package=$1 version=$2 out=$3
shift 3
mkdir -p "$out"
out=$(cd "$out" && pwd)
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
rm -rf "$out/source" "$out/obj" "$out/install"
dpkg-source --no-check -x "$out/download/${package}_${version#*:}.dsc" "$out/source" >/dev/null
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
