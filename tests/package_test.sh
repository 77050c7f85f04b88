#!/bin/bash
# The Debian package: lintian finds no error in it; its files are exactly
# the ones `cmake --install` puts in place; and, as root on a machine where
# it is not installed already, it installs with dpkg, runs from any folder
# and is removed whole.
# usage: package_test.sh BUILD_DIR HOOK
set -euo pipefail
build=$1 hook=$(realpath "$2")
debs=("$build"/qev-demo_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "expected one package in $build"; exit 1; }
deb=${debs[0]}
work=$(mktemp -d)
installed=
cleanup() {
    [ -z "$installed" ] || dpkg -r qev-demo >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

# It asks for the SDL 1.2 package the programs were built and tested with, so
# that apt never picks the other SDL 1.2 library for it.
sdl=$(ldd "$build/qev_demo_linux" | awk '/libSDL-1.2.so.0/ {print $1}')
sdl_package=$(dpkg-query -S "$(pkg-config --variable=libdir sdl)/$sdl" | cut -d: -f1)
depends=$(dpkg-deb -f "$deb" Depends)
case ", $depends," in
*", $sdl_package (>= "*) ;;
*) echo "the package's Depends ($depends) do not name $sdl_package"; exit 1 ;;
esac
echo "depends on $sdl_package, the SDL 1.2 it was built with"
# The picture tool reads HEIC and AVIF through the libheif runtime.
case ", $depends," in
*", libheif1 (>= "*) ;;
*) echo "the package's Depends ($depends) do not name libheif1"; exit 1 ;;
esac
# notify-send shows a refusal from a file manager; the window's class pairs
# it with the desktop entry.
[ "$(dpkg-deb -f "$deb" Recommends)" = libnotify-bin ] || { echo "it does not recommend libnotify-bin"; exit 1; }
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/qev-demo.desktop | grep -qx StartupWMClass=qev-demo ||
    { echo "the desktop entry names no StartupWMClass=qev-demo"; exit 1; }
echo "recommends libnotify-bin; the desktop entry names the window's class"
# The XScreenSaver hack: suggested, never needed; where XScreenSaver looks,
# the launcher itself; its settings, a blur and XScreenSaver's own image
# settings, and no file of its own, whose name would reach the hack's
# command line.
[ "$(dpkg-deb -f "$deb" Suggests)" = xscreensaver ] || { echo "it does not suggest xscreensaver"; exit 1; }
hack=$(dpkg-deb -c "$deb" | awk '$6 == "./usr/libexec/xscreensaver/qev-demo" {print $1, $8}')
[ "$hack" = "lrwxrwxrwx ../../bin/qev-demo" ] || { echo "the hack is not the launcher: $hack"; exit 1; }
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/xscreensaver/config/qev-demo.xml >"$work/hack.xml"
python3 - "$work/hack.xml" <<'EOF_XML' || { echo "the hack's settings are not what XScreenSaver reads"; exit 1; }
import sys, xml.etree.ElementTree as tree
saver = tree.parse(sys.argv[1]).getroot()
assert saver.tag == "screensaver" and saver.get("name") == "qev-demo"
assert saver.find("command").get("arg") == "--root"
assert saver.find("number[@id='blur']").get("arg") == "--blur %"
assert saver.find("xscreensaver-image") is not None
assert saver.find(".//file") is None
EOF_XML
echo "suggests xscreensaver; the hack is the launcher, its settings a blur and the image settings"

# Warnings are shown; an error fails.
lintian --fail-on error "$deb" || { echo "lintian found errors"; exit 1; }
echo "lintian: no errors"
# Built with Debian's hardening flags: not even an informational note.
if lintian -I "$deb" 2>/dev/null | grep hardening; then
    echo "lintian finds the programs built without some hardening"
    exit 1
fi
echo "lintian: no hardening note"

DESTDIR="$work/dest" cmake --install "$build" --prefix /usr >/dev/null
(cd "$work/dest" && find . ! -type d | sed 's|^\.||' | sort) >"$work/installed.txt"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\.||' | sort >"$work/packaged.txt"
if ! diff -u "$work/installed.txt" "$work/packaged.txt"; then
    echo "the package's files differ from what the install step puts in place"
    exit 1
fi
echo "files: the $(wc -l <"$work/packaged.txt") the install step promises"

# The hack as XScreenSaver 6 runs it, through the shell, under Xvfb: the
# daemon's line and the preview's, xscreensaver-settings' own (its preview
# of the hack adds --window-id after the options), read from the process
# it starts, and the options in another order. Each runs the demo.
hack_lines() {
    local xvfb_pid= user=qevpkg$$ host_pid= settings_pid=
    . "$(dirname "$0")/xvfb.sh"
    start_xvfb 1280x1024 -br
    xmessage -geometry 640x480+10+10 -name qevhost host &
    host_pid=$!
    local host=
    for _ in $(seq 100); do
        host=$(xwininfo -root -tree | awk '/\("qevhost" "Xmessage"\)/ {print $1}' | head -1)
        [ -n "$host" ] && break
        sleep 0.1
    done
    chmod 711 "$work"
    mkdir -m 755 "$work/saver"
    useradd -M -d "$work/saver" -s /bin/sh "$user"
    chown "$user" "$work/saver"
    printf 'mode:\tone\nselected:\t0\nprograms:\t\\\n\t\tqev-demo --root --blur 20\t\\n\n' >"$work/saver/.xscreensaver"
    runuser -u "$user" -- env HOME="$work/saver" DISPLAY="$DISPLAY" xscreensaver-settings >"$work/settings.log" 2>&1 &
    settings_pid=$!
    local preview=
    for _ in $(seq 200); do
        preview=$(pgrep -u "$user" -a -f -- '--window-id' | grep -v xscreensaver-settings | head -1 | cut -d' ' -f2- || true)
        [ -n "$preview" ] && break
        sleep 0.1
    done
    kill "$settings_pid" 2>/dev/null || true
    wait "$settings_pid" 2>/dev/null || true
    pkill -KILL -u "$user" 2>/dev/null || true
    userdel "$user"
    case "$preview" in
    "qev-demo --root --blur 20 --window-id 0x"*) ;;
    *) echo "xscreensaver-settings' preview runs '$preview'"; cat "$work/settings.log"; kill "$host_pid" "$xvfb_pid"; exit 1 ;;
    esac
    local line
    for line in "qev-demo --root --blur 20" "qev-demo --root --blur 20 --window-id $host" \
        "qev-demo -window-id $host --blur 20 -root" "qev-demo --blur 20 --window-id=$host --root"; do
        rm -f "$work/calls.log"
        status=0
        (cd "$work/anywhere" && PATH=/usr/libexec/xscreensaver:$PATH LD_PRELOAD="$hook" QEV_HOOK_QUIT_AFTER=3 \
            QEV_HOOK_LOG="$work/calls.log" sh -c "$line") 2>"$work/errors" || status=$?
        frames=$(grep -c '^SDL_UpdateRect' "$work/calls.log" || true)
        [ "$status" = 0 ] && [ "$frames" = 3 ] && [ ! -s "$work/errors" ] ||
            { echo "'$line': status $status, $frames frames"; cat "$work/errors"; kill "$host_pid" "$xvfb_pid"; exit 1; }
        echo "installed: '$line' shows the demo"
    done
    kill "$host_pid" "$xvfb_pid"
    wait "$host_pid" "$xvfb_pid" 2>/dev/null || true
}

if [ "$(id -u)" -ne 0 ] || dpkg-query -W qev-demo >/dev/null 2>&1; then
    echo "not root, or qev-demo is installed already: dpkg -i and -r not tried"
    exit 0
fi
dpkg -i "$deb" >/dev/null
installed=1
while read -r f; do
    [ -e "$f" ] || { echo "$f is missing after dpkg -i"; exit 1; }
done <"$work/packaged.txt"
mkdir "$work/anywhere"
status=0
(cd "$work/anywhere" && SDL_VIDEODRIVER=dummy LD_PRELOAD="$hook" QEV_HOOK_QUIT_AFTER=1 \
    QEV_HOOK_LOG="$work/calls.log" qev-demo) || status=$?
[ "$status" = 0 ] || { echo "qev-demo ended with $status"; exit 1; }
frames=$(grep -c '^SDL_UpdateRect' "$work/calls.log" || true)
[ "$frames" = 1 ] || { echo "qev-demo showed $frames frames, not 1"; exit 1; }
echo "installed: qev-demo ran from $work/anywhere"
# Run through the hack's link, it finds the demo beside the launcher.
(cd "$work/anywhere" && SDL_VIDEODRIVER=dummy LD_PRELOAD="$hook" QEV_HOOK_QUIT_AFTER=1 \
    /usr/libexec/xscreensaver/qev-demo) || { echo "the installed hack does not run the demo"; exit 1; }
echo "installed: the hack runs the demo"
hack_lines
dpkg -r qev-demo >/dev/null
installed=
while read -r f; do
    [ ! -e "$f" ] || { echo "$f is left after dpkg -r"; exit 1; }
done <"$work/packaged.txt"
echo "removed: no file left"
