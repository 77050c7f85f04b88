#!/bin/bash
# Fetches one of Debian's source packages and unpacks it into OUT/source,
# all of it inside OUT: apt fetches it from the Debian archive this
# system's apt already uses, through a private sources list (the system's
# apt set-up is left as it is), and checks every file against the
# archive's signed index; PATCHes are then applied. With the files already
# in OUT, nothing is downloaded.
# usage: debian-source.sh PACKAGE VERSION OUT [PATCH...]
set -euo pipefail
package=$1 version=$2 out=$3
shift 3
mkdir -p "$out"
out=$(cd "$out" && pwd)
me=$(basename "$0" .sh)

# The archives: those the system's own sources name for Debian's main
# component, with its security and updates suites, where a stable release's
# fixed versions are. The security suite comes last: its index also names
# versions that only the main archive serves, and apt fetches a version from
# the first source that names it.
suites=$(apt-get indextargets --format '$(LABEL) $(REPO_URI) $(RELEASE)' \
    'Created-By: Packages' 'Component: main' |
    awk '$1 == "Debian" {print 0, $2, $3} $1 == "Debian-Security" {print 1, $2, $3}' |
    sort -u | cut -d' ' -f2-)
if [ -z "$suites" ]; then
    echo "$me: the system's apt sources name no Debian archive to fetch $package from" >&2
    exit 1
fi
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
signed=
[ -f "$keyring" ] && signed="[signed-by=$keyring] "

apt_dir=$out/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
echo "$suites" | sed "s#^#deb-src $signed#; s#\$# main#" >"$apt_dir/sources.list"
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
rm -rf "$out/source"
dpkg-source --no-check -x "$out/download/${package}_${version#*:}.dsc" "$out/source" >/dev/null
for p in "$@"; do
    patch -s -p1 -d "$out/source" <"$p"
done
