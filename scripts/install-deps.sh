#!/bin/bash
# Installs, from Debian's archive, whatever the build (with --package, the
# Debian package; with --web, the web page; with --windows, the Windows
# program; with --arm64, the arm64 build; with --test, the test suite) needs
# and this machine lacks.
# Runs apt-get only when something is missing.
set -euo pipefail

need=()
lean=()  # installed without their recommended packages
has_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
want() { has_pkg "$1" || need+=("$1"); }
want_lean() { has_pkg "$1" || lean+=("$1"); }

want cmake
want ninja-build
want g++
want pkg-config
want libgtest-dev
want libstb-dev
want libgif-dev
want libpng-dev
want libjpeg-dev
want libwebp-dev
# libheif reads HEIC and AVIF; Debian's libheif1 brings its decoders
# (libde265, dav1d, libaom).
want libheif-dev
# Either SDL 1.2 package serves: the compatibility layer or the classic one.
pkg-config --exists sdl 2>/dev/null || want libsdl1.2-compat-dev
# dpkg-shlibdeps, for the package's dependencies.
if [ "${1:-}" = "--package" ] || [ "${1:-}" = "--test" ]; then
    want dpkg-dev
fi
# The web page: Debian's Emscripten, with its own SDL 1.2; its zlib, libpng,
# libjpeg-turbo, giflib and libwebp are built from Debian's source packages
# (dpkg-source unpacks them), and so are the HEIF decoders' libde265, dav1d
# (built by meson) and libheif.
if [ "${1:-}" = "--web" ] || [ "${1:-}" = "--test" ]; then
    want emscripten
    want dpkg-dev
    want meson
fi
if [ "${1:-}" = "--test" ]; then
    # The web page's test: the system's Chromium, driven from Node.js.
    want chromium
    command -v node >/dev/null || want nodejs
    command -v npm >/dev/null || want npm
    want lintian
    want man-db
    want xvfb
    want x11-apps
    # The screensaver's tests stir it as a user would: keys, clicks, the pointer.
    want xdotool
    # Full screen under a window manager, closed through it; the hack run by
    # XScreenSaver itself.
    want openbox
    want wmctrl
    want xscreensaver
    # Whether full screen hides the pointer: the cursor the display shows.
    want libxfixes-dev
    # Several monitors: Xorg with the dummy driver honours xrandr --setmonitor
    # (Xvfb does not); its modes also tell their refresh rates, for the
    # pacer's (Xvfb tells none).
    want xserver-xorg-core
    want xserver-xorg-video-dummy
    want x11-xserver-utils
    want bc
    want imagemagick
    # The JPEG benchmark: djpeg to measure against, hyperfine to time both;
    # the HEIF one: heif-enc to make its photo, heif-convert to measure against.
    want libjpeg-turbo-progs
    want libheif-examples
    want hyperfine
    want libbenchmark-dev
    want valgrind
    want clang
    want libclang-rt-14-dev
    want clang-format
    want clang-tidy
    want cppcheck
    # The Windows program: tried under Wine.
    want_lean wine
    want_lean wine64
fi
# The Windows programs: cross-built with MinGW-w64 against SDL 1.2 and the
# picture tool's decoders, which the configure step builds from Debian's
# source packages (dpkg-source unpacks them; SDL and libpng are built by
# their own configure scripts and make), and Debian's MinGW build of zlib.
if [ "${1:-}" = "--windows" ] || [ "${1:-}" = "--test" ]; then
    want_lean g++-mingw-w64-x86-64-win32
    # libde265 and libheif need the POSIX thread model's C++ library; dav1d
    # builds with meson, its assembly with nasm.
    want_lean g++-mingw-w64-x86-64-posix
    want meson
    want nasm
    want libz-mingw-w64-dev
    want dpkg-dev
    want make
    want patch
fi

# arm64, cross-built and tried under emulation: the cross compiler, qemu, and
# the arm64 development packages beside this machine's own (multiarch). SIMDe
# maps the 128-bit kernel's SSE2 intrinsics onto NEON.
arm64=
if [ "${1:-}" = "--arm64" ] || [ "${1:-}" = "--test" ]; then
    want_lean g++-aarch64-linux-gnu
    want_lean qemu-user
    want libsimde-dev
    want dpkg-dev
    for p in libsdl1.2-compat-dev libgtest-dev libpng-dev libjpeg-dev libgif-dev libwebp-dev \
        libheif-dev libstb-dev libstdc++6; do
        has_pkg "$p:arm64" || { lean+=("$p:arm64"); arm64=1; }
    done
fi

[ ${#need[@]} -eq 0 ] && [ ${#lean[@]} -eq 0 ] && exit 0
echo "installing: ${need[*]} ${lean[*]}"
sudo=
[ "$(id -u)" -ne 0 ] && sudo="sudo -E"
if [ -n "$arm64" ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $sudo dpkg --add-architecture arm64
fi
$sudo apt-get update -qq
export DEBIAN_FRONTEND=noninteractive
[ ${#need[@]} -eq 0 ] || $sudo apt-get install -y -qq "${need[@]}"
[ ${#lean[@]} -eq 0 ] || $sudo apt-get install -y -qq --no-install-recommends "${lean[@]}"
