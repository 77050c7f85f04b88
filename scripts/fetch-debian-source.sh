#!/bin/bash
# Fetches one of Debian's source packages and unpacks it into OUT/source, all
# of it inside OUT: apt fetches it from the Debian archive this system's apt
# already uses (its release and updates suites; the security archive serves
# binary packages only to some machines), through a private sources list (the
# system's apt set-up is left as it is), and checks every file against the
# archive's signed index. With the files already in OUT/download, nothing is
# downloaded. VERSION - is the newest the archive holds; the version
# unpacked is written to OUT/source.version. Used by the scripts and builds
# that make a library from Debian's source for another platform.
# usage: fetch-debian-source.sh PACKAGE VERSION OUT
set -euo pipefail
package=$1 version=$2 out=$3
mkdir -p "$out"
out=$(cd "$out" && pwd)
me=$(basename "$0" .sh)

# The archive: the suites the system's own sources name for Debian's main
# component, each once.
mapfile -t archives < <(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' \
    'Created-By: Packages' 'Component: main' 'Label: Debian' | sort -u)
if [ ${#archives[@]} -eq 0 ]; then
    echo "$me: the system's apt sources name no Debian archive to fetch $package from" >&2
    exit 1
fi
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
signed=
[ -f "$keyring" ] && signed="[signed-by=$keyring] "

apt_dir=$out/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
for archive in "${archives[@]}"; do
    echo "deb-src $signed$archive main"
done >"$apt_dir/sources.list.new"
# Files stay owned by whoever runs this: apt's download user may not be able
# to write into a build folder.
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
    -o "APT::Sandbox::User=$(id -un)")
if ! cmp -s "$apt_dir/sources.list.new" "$apt_dir/sources.list" ||
    ! ls "$apt_dir/lists/"*Sources* >/dev/null 2>&1; then
    mv "$apt_dir/sources.list.new" "$apt_dir/sources.list"
    apt-get "${apt_options[@]}" -q update >"$apt_dir/update.log" 2>&1 ||
        { cat "$apt_dir/update.log" >&2; exit 1; }
fi
rm -f "$apt_dir/sources.list.new"
if [ "$version" = - ]; then
    version=
    for v in $(apt-cache "${apt_options[@]}" showsrc "$package" | sed -n 's/^Version: //p'); do
        [ -z "$version" ] || dpkg --compare-versions "$v" gt "$version" && version=$v
    done
    if [ -z "$version" ]; then
        echo "$me: the archive holds no source package $package" >&2
        exit 1
    fi
fi
mkdir -p "$out/download"
# apt checks a file already there against the index and fetches only what is
# missing or differs.
(cd "$out/download" &&
    apt-get "${apt_options[@]}" -q source --download-only "$package=$version") \
    >"$apt_dir/source.log" 2>&1 || { cat "$apt_dir/source.log" >&2; exit 1; }

# apt has checked every file of the source package against the signed
# index, so dpkg-source need not look for the uploader's key.
rm -rf "$out/source"
dpkg-source --no-check -x "$out/download/${package}_${version#*:}.dsc" "$out/source" >/dev/null
echo "$version" >"$out/source.version"
