#!/bin/bash
# qev-demo as an XScreenSaver hack under Xvfb. In a host's window (here
# xmessage's, named by -window-id or $XSCREENSAVER_WINDOW) the demo draws
# into a centred child at the largest whole scale, or scaled down into a
# smaller one, with SDL_VIDEO_ALLOW_SCREENSAVER=1; the host's window gone,
# the run ends with status 0 and nothing left. On the root window (-root)
# the whole screen is black but for the frame, and SIGTERM ends it with
# nothing left. Then XScreenSaver itself, run by a user made for the test
# (it refuses to run hacks as root), shows the frame when activated and
# leaves nothing once deactivated.
# usage: xscreensaver_hack.sh LAUNCHER HOOK
set -euo pipefail
launcher=$1 hook=$2
frame=12

work=$(mktemp -d)
chmod 755 "$work"
xvfb_pid=
host_pid=
launcher_pid=
saver_pid=
user=
cleanup() {
    [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null || true
    [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null || true
    [ -n "$saver_pid" ] && kill "$saver_pid" 2>/dev/null || true
    [ -n "$user" ] && { pkill -KILL -u "$user" 2>/dev/null || true; userdel "$user" 2>/dev/null || true; }
    [ -n "$xvfb_pid" ] && { kill -CONT "$xvfb_pid"; kill "$xvfb_pid"; } 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export ASAN_OPTIONS=detect_leaks=0
mkdir -m 700 "$work/tmp"
export TMPDIR=$work/tmp

. "$(dirname "$0")/xvfb.sh"
start_xvfb 1920x1080 -br -ac

# host_gone WHAT: the host ended, the launcher ends within 10 s, with
# status 0.
host_gone() {
    kill "$host_pid"
    wait "$host_pid" 2>/dev/null || true
    host_pid=
    wait_gone "$launcher_pid" "$1, host gone"
    launcher_pid=
    [ "$status" = 0 ] || { echo "$1: status $status"; cat "$work/errors"; exit 1; }
}

# The child the demo draws in, the topmost of the host's, as xwininfo lists
# it: WxH+X+Y.
child_of() {
    xwininfo -children -id "$1" | grep -E '^ +0x[0-9a-f]+ \((has no name|"[^"]*")\)' | head -1 |
        grep -o '[0-9]*x[0-9]*+[0-9]*+[0-9]*' | head -1
}

# find_host NAME: the id of xmessage's window named NAME, as $host (10 s at
# most).
find_host() {
    host=
    for _ in $(seq 100); do
        host=$(xwininfo -root -tree | grep "(\"$1\" \"Xmessage\")" | awk '{print $1}' | head -1 || true)
        [ -n "$host" ] && return
        sleep 0.1
    done
    echo "xmessage shows no window named $1"
    exit 1
}

# start_hosted HOW ID [SETTING=VALUE]...: the launcher started on the host
# window ID, named as HOW says (option, decimal with a leading 0, or
# environment), with the settings given, as $launcher_pid.
start_hosted() {
    local how=$1 id=$2
    shift 2
    case $how in
    option) env "$@" "$launcher" -window-id "$id" 2>"$work/errors" & ;;
    decimal) env "$@" "$launcher" -window-id "0$((id))" 2>"$work/errors" & ;;
    environment) env "$@" XSCREENSAVER_WINDOW="$id" "$launcher" -root 2>"$work/errors" & ;;
    esac
    launcher_pid=$!
}

# The preload library's settings that save frame $frame in $work/shown and
# hold the demo there until released (held_environment).
read -ra shown_settings <<<"$(held_environment "$hook" $frame "$work/shown")"
mkdir "$work/shown"

# hosted HOSTSIZE HOW PLACE: a host window of HOSTSIZE, named as HOW says
# (start_hosted), holds the demo's child at PLACE (WxH+X+Y), and keeps the
# keyboard's focus; closing the host ends the run with 0, nothing said
# and nothing left.
hosted() {
    local size=$1 how=$2 want=$3 what="a host of $1 named by $2"
    xmessage -geometry "$size+50+50" -name qevhost "host" &
    host_pid=$!
    find_host qevhost
    xdotool windowfocus "$host"
    local area
    area=$(xwininfo -id "$host" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
    [ "$area" = "$size" ] || { echo "$what: xmessage's window is $area"; exit 1; }
    rm -f "$work/shown/"*
    touch "$work/shown/release"
    start_hosted "$how" "$host" "${shown_settings[@]}"
    # xmessage's own widgets are children of the host too, until the
    # launcher's is made above them.
    local child=
    for _ in $(seq 100); do
        child=$(child_of "$host" || true)
        [ "$child" = "$want" ] && [ -n "$(pgrep -P "$launcher_pid" -x qev_demo_linux)" ] && break
        sleep 0.1
    done
    [ "$child" = "$want" ] || { echo "$what: the demo's window is ${child:-none}, expected $want"; exit 1; }
    local demo
    demo=$(pgrep -P "$launcher_pid" -x qev_demo_linux)
    tr '\0' '\n' <"/proc/$demo/environ" | grep -qx SDL_VIDEO_ALLOW_SCREENSAVER=1 ||
        { echo "$what: the demo may stop the screensaver"; exit 1; }
    # Its SDL, started, gives its window the focus: the host has it back.
    wait_held "$what" $frame "$work/shown"
    local focus=
    for _ in $(seq 50); do
        focus=$(xdotool getwindowfocus -f)
        [ "$focus" = "$((host))" ] && break
        sleep 0.1
    done
    [ "$focus" = "$((host))" ] || { echo "$what: the focus is on window $focus, not the host's $((host))"; exit 1; }
    local children
    children=$(pgrep -P "$launcher_pid" | tr '\n' ' ')
    host_gone "$what"
    [ ! -s "$work/errors" ] || { echo "$what: said"; cat "$work/errors"; exit 1; }
    # shellcheck disable=SC2086
    nothing_left "$what" $children
    echo "$what: the frame at $want, the focus kept; the host gone, ended with 0, nothing said or left"
}

# late_host DELAY: a host that is not shown when the hack starts, and is
# DELAY seconds later (never: the launcher's own word, 255 and no demo).
late_host() {
    local delay=$1 what="a host shown after $1 s"
    xmessage -geometry 1000x700+50+50 -name qevlate "host" &
    host_pid=$!
    find_host qevlate
    xdotool windowunmap --sync "$host"
    start_hosted option "$host"
    if [ "$delay" = never ]; then
        what="a host never shown"
        wait_gone "$launcher_pid" "$what"
        launcher_pid=
        [ "$status" = 255 ] && [ "$(cat "$work/errors")" = "qev-demo: cannot show the demo: the window it was given to draw in was not shown within 5 s" ] ||
            { echo "$what: status $status"; cat "$work/errors"; exit 1; }
    else
        sleep "$delay"
        xdotool windowmap "$host"
        local child=
        for _ in $(seq 100); do
            child=$(child_of "$host" || true)
            [ "$child" = 800x600+100+50 ] && [ -n "$(pgrep -P "$launcher_pid" -x qev_demo_linux)" ] && break
            sleep 0.1
        done
        [ "$child" = 800x600+100+50 ] || { echo "$what: the demo's window is ${child:-none}"; cat "$work/errors"; exit 1; }
        # The demo would have ended at once, refused the focus.
        sleep 1
        kill -0 "$launcher_pid" 2>/dev/null || { echo "$what: the launcher ended"; cat "$work/errors"; exit 1; }
        kill "$host_pid"
        wait_gone "$launcher_pid" "$what, host gone"
        launcher_pid=
        [ "$status" = 0 ] && [ ! -s "$work/errors" ] || { echo "$what: status $status"; cat "$work/errors"; exit 1; }
    fi
    kill "$host_pid" 2>/dev/null || true
    wait "$host_pid" 2>/dev/null || true
    host_pid=
    nothing_left "$what"
    echo "$what: status $status, nothing else said or left"
}

# A host shrunk from 1000 x 700 to 300 x 200 mid-run: the child is fitted to
# it again, and the frame with it, as at the start (within the scaler's
# rounding: a pixel in a hundred may differ by more than a quarter).
refits() {
    local what="a host shrunk to 300x200"
    xmessage -geometry 1000x700+50+50 -name qevshrunk "host" &
    host_pid=$!
    find_host qevshrunk
    rm -f "$work/shown/"*
    start_hosted option "$host" "${shown_settings[@]}"
    wait_held "$what, at first" $frame "$work/shown"
    rm "$work/shown/ready"
    xdotool windowsize "$host" 300 200
    wait_held "$what" $frame "$work/shown"
    # The largest 4:3 area in 300 x 200, centred, the odd pixel to the right.
    local want=266x200+17+0 child
    child=$(child_of "$host")
    [ "$child" = "$want" ] || { echo "$what: the demo's window is $child, expected $want"; exit 1; }
    local place size=${want%%+*}
    place=$(xwininfo -children -id "$host" | grep -E '^ +0x' | head -1 | grep -o ' +[0-9]*+[0-9]*$' | tr -d ' ')
    convert "$work/shown/frame.png" -sample "$size!" "$work/fitted.png"
    xwd -root -silent >"$work/screen.xwd"
    convert "xwd:$work/screen.xwd" -crop "$size$place" +repage "$work/window.png"
    local differing
    differing=$(compare -metric AE -fuzz 25% "$work/window.png" "$work/fitted.png" null: 2>&1) || true
    [ "$differing" -le $((${size%x*} * ${size#*x} / 100)) ] ||
        { echo "$what: the child shows no fitted frame $frame: $differing pixels differ"; exit 1; }
    touch "$work/shown/release"
    host_gone "$what"
    nothing_left "$what"
    echo "$what: the frame fitted again, at $want; $differing pixels of it off by the scaler's rounding"
}
# A window that is not there is refused before the demo starts, saying so.
status=0
"$launcher" -window-id 0x7654321 2>"$work/errors" || status=$?
[ "$status" = 255 ] && [ "$(cat "$work/errors")" = "qev-demo: cannot show the demo: the window it was given to draw in is not there" ] ||
    { echo "-window-id of no window: status $status"; cat "$work/errors"; exit 1; }
nothing_left "-window-id of no window"
echo "-window-id of no window: refused, status 255, nothing left"

# The places, worked out by hand: the largest whole scale of 800 x 600
# that fits, centred; where none does, the largest 4:3 area that fits,
# centred, with the odd pixel to the right or below.
#      host      named by    place
hosted 1000x700  option      800x600+100+50
hosted 400x300   environment 400x300+0+0
hosted 640x360   option      480x360+80+0
hosted 300x500   environment 300x225+0+137
hosted 1700x1300 option      1600x1200+50+50
hosted 1000x700  decimal     800x600+100+50
late_host 1
late_host never
refits

# shows_frame WHAT LEFT TOP: the screen is black but for frame $frame, held
# in $work/hook, at 1 x at LEFT, TOP.
shows_frame() {
    local what=$1
    convert -size 1920x1080 xc:black "$work/hook/frame.png" -geometry "+$2+$3" -composite "$work/expected.png"
    capture_until 20 window_equals 1920x1080+0+0 "$work/expected.png" ||
        { echo "$what: the screen differs from frame $frame in $shown pixels"; exit 1; }
}

# The root window: the frame centred at 1 x on 1920 x 1080; a stop signal
# (XScreenSaver's end of a hack) ends it with nothing left.
mkdir -m 777 "$work/hook"
start_held "$hook" $frame "$work/hook" "$launcher" --root
launcher_pid=$held_pid
wait_held --root $frame "$work/hook"
shows_frame --root 560 240
touch "$work/hook/release"
children=$(pgrep -P "$launcher_pid" | tr '\n' ' ')
kill -TERM "$launcher_pid"
wait_gone "$launcher_pid" "--root, SIGTERM"
launcher_pid=
[ "$status" = 143 ] && [ ! -s "$work/errors" ] || { echo "--root, SIGTERM: status $status"; cat "$work/errors"; exit 1; }
# shellcheck disable=SC2086
nothing_left "--root, SIGTERM" $children
echo "--root: the frame at 1 x, centred; SIGTERM ends it, nothing said or left"

# root_running: the launcher on the root window, its demo started a second
# ago, as $launcher_pid; its children in $children, the keeper as $keeper.
root_running() {
    "$launcher" --root 2>"$work/errors" &
    launcher_pid=$!
    for _ in $(seq 100); do [ -n "$(pgrep -P "$launcher_pid" -x qev_demo_linux)" ] && break; sleep 0.1; done
    sleep 1
    children=$(pgrep -P "$launcher_pid" | tr '\n' ' ')
    keeper=$(pgrep -P "$launcher_pid" | grep -vx "$(pgrep -P "$launcher_pid" -x qev_demo_linux)")
}

# The X server stopped (SIGSTOP) under the running demo: a stop signal still
# ends the run, the demo killed, with nothing left.
root_running
kill -STOP "$xvfb_pid"
kill -TERM "$launcher_pid"
wait_gone "$launcher_pid" "--root, the X server stopped, SIGTERM"
launcher_pid=
kill -CONT "$xvfb_pid"
[ "$status" = 143 ] || { echo "--root, the X server stopped, SIGTERM: status $status"; cat "$work/errors"; exit 1; }
# shellcheck disable=SC2086
nothing_left "--root, the X server stopped, SIGTERM" $children
echo "--root, the X server stopped: SIGTERM ends it, nothing left"

# The keeper of the window killed, the display fine: said so, 255.
root_running
kill -KILL "$keeper"
wait_gone "$launcher_pid" "--root, the keeper killed"
launcher_pid=
[ "$status" = 255 ] && [ "$(cat "$work/errors")" = "qev-demo: the window it was shown in is gone: the process that kept it ended by signal 9 (Killed)" ] ||
    { echo "--root, the keeper killed: status $status"; cat "$work/errors"; exit 1; }
# shellcheck disable=SC2086
nothing_left "--root, the keeper killed" $children
echo "--root, the keeper killed: said so, status 255, nothing left"

# With no picture named, the hack shows what the image settings of
# ~/.xscreensaver choose, as XScreenSaver's image hacks do: a random picture
# of the folder, converted with the options given; the desktop's image,
# grabbed before the hack draws; else, and where the folder holds none, the
# demo's own picture, said.
tool=$(dirname "$launcher")/qev_heightmap
mkdir -p "$work/pictures/sub" "$work/empty" "$work/settings"
convert -size 900x700 gradient:red-blue -swirl 200 "$work/pictures/sub/photo.jpg"
"$tool" convert --blur 20 "$work/pictures/sub/photo.jpg" "$work/photo.pcx"
xmessage -geometry 700x500+300+200 -name qevdesk "the desktop" &
host_pid=$!
for _ in $(seq 100); do xwininfo -root -tree | grep -q '"qevdesk"' && break; sleep 0.1; done
sleep 0.5
xwd -root -silent | convert xwd:- "$work/desktop.png"
"$tool" convert --blur 20 "$work/desktop.png" "$work/desktop.pcx"
default=$(dirname "$launcher")/qev.pcx
# hack_picture WHAT SETTINGS PICTURE [SAID]: with SETTINGS as ~/.xscreensaver
# (none when empty), `--root --blur 20` shows PICTURE and says SAID.
hack_picture() {
    local what="the hack's picture, $1"
    rm -f "$work/settings/.xscreensaver"
    [ -z "$2" ] || printf "$2" >"$work/settings/.xscreensaver"
    hold_at_frame "$hook" 2 env HOME="$work/settings" "$launcher" --root --blur 20
    local shown
    shown=$(ls "$TMPDIR"/qev-demo-*/qev.pcx)
    cmp -s "$shown" "$3" || { echo "$what: the demo shows another picture than $3"; cat "$work/errors"; exit 1; }
    release_held
    [ "$held_status" = 0 ] && [ "$(cat "$work/errors")" = "${4:-}" ] ||
        { echo "$what: status $held_status, said"; cat "$work/errors"; exit 1; }
    nothing_left "$what"
    echo "$what: $(basename "$3") shown${4:+, saying so}"
}
hack_picture "a random one of the folder's" "chooseRandomImages:\tTrue\nimageDirectory:\t$work/pictures\n" "$work/photo.pcx"
hack_picture "the desktop's" "grabDesktopImages:\tTrue\nchooseRandomImages:\tFalse\nimageDirectory:\t$work/pictures\n" "$work/desktop.pcx"
hack_picture "from a folder of none, the demo's own" "chooseRandomImages:\tTrue\nimageDirectory:\t$work/empty\n" "$default" \
    "xscreensaver-getimage-file: no image files in $work/empty
qev-demo: it shows its own picture: xscreensaver-getimage-file picked no picture in $work/empty"
hack_picture "with neither, the demo's own" "chooseRandomImages:\tFalse\ngrabDesktopImages:\tFalse\nimageDirectory:\t$work/pictures\n" "$default"
hack_picture "with no settings, the demo's own" "" "$default"
kill "$host_pid"
wait "$host_pid" 2>/dev/null || true
host_pid=

# XScreenSaver itself, as a user of the test's own.
if [ "$(id -u)" != 0 ] || ! command -v xscreensaver >/dev/null; then
    echo "XScreenSaver: skipped: it needs root to make a user to run it as, and xscreensaver"
    exit 0
fi
user=qevsaver$$
useradd -M -d "$work/home" -s /bin/sh "$user"
mkdir -p "$work/home" "$work/saver-tmp"
chown "$user" "$work/home" "$work/saver-tmp" "$work/hook"
chmod 700 "$work/saver-tmp"
rm -f "$work/hook/"*
cat >"$work/home/.xscreensaver" <<EOF
mode: one
selected: 0
timeout: 0:30:00
lock: False
splash: False
fade: False
unfade: False
dpmsEnabled: False
programs: env $(held_environment "$hook" $frame "$work/hook") $launcher --root \\n
EOF
chown "$user" "$work/home/.xscreensaver"
as_user() {
    runuser -u "$user" -- env HOME="$work/home" DISPLAY="$DISPLAY" TMPDIR="$work/saver-tmp" \
        ASAN_OPTIONS=detect_leaks=0 "$@"
}
# deactivate WHAT PID...: XScreenSaver deactivated, the user's qev-demo and
# demo end (10 s at most), leaving none of the processes and nothing in the
# temporary folder.
deactivate() {
    local what=$1
    shift
    as_user xscreensaver-command -deactivate >/dev/null
    for _ in $(seq 100); do
        [ -z "$(pgrep -u "$user" -x qev-demo)$(pgrep -u "$user" -x qev_demo_linux)" ] && break
        sleep 0.1
    done
    nothing_left "$what, deactivated" "$@"
}
as_user xscreensaver -no-splash >"$work/xscreensaver.log" 2>&1 &
saver_pid=$!
for _ in $(seq 100); do as_user xscreensaver-command -version >/dev/null 2>&1 && break; sleep 0.1; done
as_user xscreensaver-command -activate >/dev/null
# XScreenSaver's log says why its hack did not start.
ln -sf "$work/xscreensaver.log" "$work/errors"
wait_held XScreenSaver $frame "$work/hook"
shows_frame "XScreenSaver, activated" 560 240
touch "$work/hook/release"
hack=$(pgrep -u "$user" -x qev-demo | tr '\n' ' ')
demo=$(pgrep -u "$user" -x qev_demo_linux | tr '\n' ' ')
[ -n "$hack" ] && [ -n "$demo" ] || { echo "XScreenSaver: no hack running"; exit 1; }
[ -n "$(ls -A "$work/saver-tmp")" ] || { echo "XScreenSaver: the hack has no folder"; exit 1; }
TMPDIR=$work/saver-tmp
# shellcheck disable=SC2086
deactivate XScreenSaver $hack $demo
echo "XScreenSaver: activated, the frame at 1 x, centred; deactivated, nothing left"

# qev-demo --add-to-xscreensaver, as the user, each case in a fresh home:
# none (a file begun), a list as XScreenSaver writes it, a list whose last
# entry has no "\n", and settings with no list. Every other line is kept,
# the file as it was is kept beside it, and a second run changes nothing.
# As root it refuses.
status=0
HOME=$work/home "$launcher" --add-to-xscreensaver >"$work/said" 2>&1 || status=$?
[ "$status" = 1 ] && grep -q 'XScreenSaver runs no hacks as root' "$work/said" && [ ! -e "$work/home/.xscreensaver.before-qev-demo" ] ||
    { echo "--add-to-xscreensaver as root: status $status"; cat "$work/said"; exit 1; }
echo "--add-to-xscreensaver as root: refused, saying why"
entry="$launcher --root"
listed=$(awk '/^\*programs:/,/[^\\]$/' /etc/X11/app-defaults/XScreenSaver | sed '1s/^\*//')
count=$(grep -c '\\n' <<<"$listed")
mkdir "$work/cases"
printf '# XScreenSaver Preferences File\ntimeout:\t0:10:00\nmode:\t\trandom\n%s\npointerHysteresis:\t10\n' "$listed" >"$work/cases/listed"
printf 'timeout:\t0:10:00\nprograms:\t\\\n\t\txmessage one\t\\n\\\n\t\txmessage two\nlock:\tFalse\n' >"$work/cases/unended"
printf 'timeout:\t0:10:00\nlock:\tFalse' >"$work/cases/unlisted"
# add CASE NUMBER EXPECTED-LINES: the hack added as entry NUMBER; the file
# is the case's with its added lines as EXPECTED-LINES (a diff's) says.
add() {
    local case=$1 number=$2 expected=$3 home=$work/home-$1
    mkdir "$home"
    [ "$case" = none ] || cp "$work/cases/$case" "$home/.xscreensaver"
    chown -R "$user" "$home"
    runuser -u "$user" -- env HOME="$home" "$launcher" --add-to-xscreensaver >"$work/said" 2>&1 ||
        { echo "--add-to-xscreensaver, $case: failed"; cat "$work/said"; exit 1; }
    grep -qx "saver\"), or run: xscreensaver-command -select $number" "$work/said" ||
        { echo "--add-to-xscreensaver, $case: not told entry $number"; cat "$work/said"; exit 1; }
    local changed
    if [ "$case" = none ]; then
        changed=$(cat "$home/.xscreensaver")
    else
        cmp -s "$work/cases/$case" "$home/.xscreensaver.before-qev-demo" ||
            { echo "--add-to-xscreensaver, $case: no backup of the file as it was"; exit 1; }
        changed=$(diff "$work/cases/$case" "$home/.xscreensaver" | grep '^[<>]' || true)
    fi
    [ "$changed" = "$(printf "$expected" "$entry")" ] ||
        { echo "--add-to-xscreensaver, $case: the file changed as"; echo "$changed"; exit 1; }
    cp "$home/.xscreensaver" "$work/first"
    runuser -u "$user" -- env HOME="$home" "$launcher" --add-to-xscreensaver >"$work/said" 2>&1 ||
        { echo "--add-to-xscreensaver, $case, again: failed"; cat "$work/said"; exit 1; }
    cmp -s "$work/first" "$home/.xscreensaver" && grep -q "already, as its entry $number\.\$" "$work/said" ||
        { echo "--add-to-xscreensaver, $case, again: the file changed, or it said"; cat "$work/said"; exit 1; }
    echo "--add-to-xscreensaver, $case: entry $number, nothing else changed; again, nothing"
}
add none 1 '# XScreenSaver'"'"'s settings, begun by qev-demo --add-to-xscreensaver;\n# xscreensaver-settings keeps the rest.\nmode:\tone\nselected:\t0\nprograms:\t\\\n\t\t\t\t%s\t\t\t\t    \\n'
add listed $((count + 1)) "< - GL: \t\t\t\tsquirtorus --root\t\t\t    \\\\n\n> - GL: \t\t\t\tsquirtorus --root\t\t\t    \\\\n\\\\\n> \t\t\t\t%s\t\t\t\t    \\\\n"
add unended 3 '< \t\txmessage two\n> \t\txmessage two \\n\\\n> \t\t\t\t%s\t\t\t\t    \\n'
add unlisted 1 '< lock:\tFalse\n> lock:\tFalse\n> programs:\t\\\n> \t\t\t\t%s\t\t\t\t    \\n'

# XScreenSaver reads each file so begun or added to without a complaint,
# and shows the hack, the demo's picture lit, when activated (the begun
# file, where it is the one hack) or told to select its entry; deactivated,
# nothing is left.
# stop_saver: XScreenSaver told to exit, and gone.
stop_saver() {
    as_user xscreensaver-command -exit >/dev/null 2>&1 || true
    wait "$saver_pid" 2>/dev/null || true
    saver_pid=
}
stop_saver
# saver_shows CASE COMMAND...: XScreenSaver, reading CASE's file, shows the
# hack once sent COMMAND.
saver_shows() {
    local case=$1 home=$work/home-$1 what="XScreenSaver on the file $1, $2"
    shift
    runuser -u "$user" -- env HOME="$home" DISPLAY="$DISPLAY" TMPDIR="$work/saver-tmp" \
        xscreensaver -no-splash -verbose >"$work/xscreensaver.log" 2>&1 &
    saver_pid=$!
    for _ in $(seq 100); do as_user xscreensaver-command -version >/dev/null 2>&1 && break; sleep 0.1; done
    as_user xscreensaver-command "$@" >/dev/null
    local hack= demo=
    for _ in $(seq 300); do
        hack=$(pgrep -u "$user" -x qev-demo || true)
        demo=$(pgrep -u "$user" -x qev_demo_linux || true)
        [ -n "$hack" ] && [ -n "$demo" ] && capture_until 1 colourful && break
        sleep 0.1
    done
    [ -n "$hack" ] && [ -n "$demo" ] || { echo "$what: qev-demo is not running"; cat "$work/xscreensaver.log"; exit 1; }
    capture_until 20 colourful || { echo "$what: the screen shows $shown colours"; exit 1; }
    local started
    started=$(tr '\0' ' ' <"/proc/$(pgrep -o -u "$user" -x qev-demo)/cmdline")
    [ "$started" = "$launcher --root " ] || { echo "$what: the hack runs as $started"; exit 1; }
    ! grep -i -E 'xscreensaver: .*(unparsable|unrecognized|error)' "$work/xscreensaver.log" ||
        { echo "$what: XScreenSaver complained of the file"; exit 1; }
    # shellcheck disable=SC2086
    deactivate "$what" $hack $demo
    stop_saver
    echo "$what: read without a complaint, the demo shown; deactivated, nothing left"
}
# colourful: the middle of the screen shows the lit picture: its shades, in
# the hundreds, not black alone.
colourful() {
    shown=$(convert "xwd:$work/screen.xwd" -crop 800x600+560+240 -format %k info:)
    echo "$shown"
    [ "$shown" -gt 100 ]
}
saver_shows none -activate
saver_shows listed -select $((count + 1))
