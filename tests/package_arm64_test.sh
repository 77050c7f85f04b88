#!/bin/bash
# The arm64 Debian package, made by `make arm64`: for arm64, depending on the
# arm64 SDL 1.2 package it was built with and on what dpkg-shlibdeps found
# among the arm64 libraries; its programs built for aarch64; the same files
# as the amd64 package; no error from lintian.
# usage: package_arm64_test.sh ARM64_BUILD_DIR AMD64_BUILD_DIR
set -euo pipefail
arm=$1 amd=$2
debs=("$arm"/qev-demo_*_arm64.deb)
[ -f "${debs[0]}" ] || { echo "no arm64 package in $arm"; exit 1; }
deb=${debs[0]}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || { echo "$deb is not for arm64"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
case ", $depends," in
*", libsdl1.2-compat-shim (>= "*", libc6 (>= "*) ;;
*) echo "the arm64 package's Depends ($depends) lack the SDL 1.2 shim or libc6"; exit 1 ;;
esac
case ", $depends," in
*", libheif1 (>= "*) ;;
*) echo "the arm64 package's Depends ($depends) lack libheif1, which reads HEIC and AVIF"; exit 1 ;;
esac
echo "arm64 package depends on: $depends"

dpkg-deb -x "$deb" "$work/root"
for program in qev_demo_linux qev_heightmap qev-demo; do
    readelf -h "$work/root/usr/bin/$program" | grep -q 'Machine: *AArch64' ||
        { echo "$program in the package is not built for aarch64"; exit 1; }
done
echo "programs: built for aarch64"

amd_debs=("$amd"/qev-demo_*_amd64.deb)
if [ -f "${amd_debs[0]}" ]; then
    dpkg-deb -c "$deb" | awk '{print $6}' | sort >"$work/arm.txt"
    dpkg-deb -c "${amd_debs[0]}" | awk '{print $6}' | sort >"$work/amd.txt"
    diff -u "$work/amd.txt" "$work/arm.txt" || { echo "the packages hold other files"; exit 1; }
    echo "files: the same $(wc -l <"$work/arm.txt") as the amd64 package's"
fi

lintian --fail-on error "$deb" 2>/dev/null || { echo "lintian found errors"; exit 1; }
echo "lintian: no errors"
