#!/usr/bin/env bash
# window-e2e.sh PROGRAM
# The whole program, driven as a user drives it, on a private X server (Xvfb) with a real
# window manager (openbox) and an XEmbed tray (trayer), listening to the private PulseAudio
# server of the tests (PULSE_SERVER, null sink "test"):
#   the program starts hidden with only its tray icon; a double-click on the icon shows the
#   window "Orlavec"; silence then a tone played into the sink give "Signal Down" then
#   "Signal High", and the High program writes its marker file; "Save config" from the
#   window's menu (by click and by mnemonic) and Ctrl+S write the settings file in its
#   documented layout; minimising hides the window to the tray and the tray shows it again;
#   "Close" in the tray menu ends the program with "Signal Stop" and without saving.
# Pictures kept in $ORLAVEC_TEST_OUTPUT: the shown window (window-e2e.png), its menu
# (window-e2e-menu.png) and the tray menu (window-e2e-tray-menu.png).
set -euo pipefail
# shellcheck source=../support/desktop-session
source "$(dirname "${BASH_SOURCE[0]}")/../support/desktop-session"

built=${1:?usage: window-e2e.sh PROGRAM}
out_dir=${ORLAVEC_TEST_OUTPUT:-$PWD}
mkdir -p "$out_dir"

step="setting up"
work=$(mktemp -d "${TMPDIR:-/tmp}/orlavec-window-e2e.XXXXXX")
pids=()
app_pid=

cleanup() {
    local rc=$? pid
    if [ "$rc" -ne 0 ]; then
        echo "FAIL (exit $rc) during: $step" >&2
        if [ -f "$work/app.out" ]; then
            echo "--- program's standard output:" >&2
            cat "$work/app.out" >&2
        fi
        if [ -f "$work/app.err" ]; then
            echo "--- program's standard error:" >&2
            cat "$work/app.err" >&2
        fi
    fi
    if [ -n "$app_pid" ]; then
        kill "$app_pid" 2>/dev/null || true
    fi
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    if [ -n "$app_pid" ]; then
        wait "$app_pid" 2>/dev/null || true
    fi
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    desktop_stop
    rm -rf "$work"
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

fail() {
    echo "FAIL: $step: $*" >&2
    exit 1
}

ok() {
    echo "ok: $step"
}

# shellcheck source=../support/bounded-waits
source "$(dirname "${BASH_SOURCE[0]}")/../support/bounded-waits"

[ -n "${PULSE_SERVER:-}" ] || fail "PULSE_SERVER is not set: the tests' PulseAudio server gives it"

# --- The desktop: X server, window manager, tray. -------------------------------------------
step="starting the desktop"
desktop_start "$work/desktop" || fail "no desktop with a tray"
panel=$DESKTOP_PANEL
ok

# --- The program's own folder, settings and environment. ------------------------------------
step="preparing the program's folder"
# A private home: the start-up entry and anything else the program keeps land here.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# A copy of the program, so that its settings file is the one beside it; the module of its
# window goes beside it too, as in the build tree.
app=$work/bin/orlavec
ini=$work/bin/orlavec.ini
mkdir -p "$work/bin"
cp "$built" "$app"
cp "$(dirname "$built")"/orlavec-*.so "$work/bin/"
"$app" --version >"$work/version.out" 2>&1 || {
    cat "$work/version.out" >&2
    fail "the copied program does not run"
}

step="finding the monitor of the null sink"
timeout 20 "$app" --list-devices >"$work/devices" 2>"$work/devices.err" || {
    cat "$work/devices.err" >&2
    fail "orlavec --list-devices failed"
}
monitors=$(grep -c $'\tMonitor of ' "$work/devices" || true)
[ "$monitors" -eq 1 ] || {
    cat "$work/devices" >&2
    fail "expected one monitor source in the device list, found $monitors"
}
device=$(awk -F '\t' '$2 ~ /^Monitor of / { print $1 }' "$work/devices")
[[ $device =~ ^[0-9]+$ ]] || fail "no device number for the monitor: '$device'"
ok

# The High event's program: writes its event name and level into the file it is given.
high_script=$work/bin/on-high.sh
high_marker=$work/high.marker
cat >"$high_script" <<'EOF'
#!/bin/sh
printf '%s %s\n' "$ORLAVEC_EVENT" "$ORLAVEC_LEVEL" >"$1.part" && mv "$1.part" "$1"
EOF
chmod +x "$high_script"

# Outer bounds, well inside the work area, away from any edge the window snaps to.
want_left=200 want_top=120 want_width=300 want_height=330
cat >"$ini" <<EOF
[orlavec]
Top=$want_top
Left=$want_left
Width=$want_width
Height=$want_height
WindowState=0
[Input]
Device=$device
Threshold=0
Record=1
DelaiHigh=00h00m00s100ms
ShellHigh=$high_script
ParamHigh=$high_marker
DelaiDown=00h00m01s000ms
ShellDown=
ParamDown=
EOF

# The settings file that a first save writes, with the window's outer bounds given.
expected_ini() {
    printf '%s\r\n' "[orlavec]" "Top=$2" "Left=$1" "Width=$3" "Height=$4" "WindowState=0" \
        "Notify=0" "" \
        "[Input]" "Device=$device" "DeviceName=test.monitor" "Threshold=0" "Record=1" "DelaiHigh=00h00m00s100ms" \
        "ShellHigh=$high_script" "ParamHigh=$high_marker" "DelaiDown=00h00m01s000ms" \
        "ShellDown=" "ParamDown="
}

# A silent stream keeps the null sink running, so that capture gets its data at once.
pacat --playback -d test --format=s16le --rate=44100 --channels=1 --latency-msec=100 \
    --client-name=window-e2e-silence </dev/zero >/dev/null 2>&1 &
pids+=($!)

# --- Start: only the tray icon. -------------------------------------------------------------
step="starting the program"
(cd "$work" && exec "$app" >"$work/app.out" 2>"$work/app.err") &
app_pid=$!

# The program's icon: a window of the program embedded in the tray's panel.
icon=
find_icon() {
    local id pid
    for id in $(xwininfo -id "$panel" -tree | awk '$1 ~ /^0x/ { print $1 }'); do
        [ "$id" != "$panel" ] || continue
        pid=$(xprop -id "$id" _NET_WM_PID 2>/dev/null | awk '{ print $NF }')
        if [ "$pid" = "$app_pid" ]; then
            icon=$id
            return 0
        fi
    done
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
    return 1
}
step="waiting for the tray icon"
wait_for 20 find_icon || fail "no window of the program embedded in the tray within 20 s"
# geometry ID: absolute X Y, width, height, map state
geometry() {
    xwininfo -id "$1" | awk '
        /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } /Map State:/ { m = $NF }
        END { print x, y, w, h, m }'
}
icon_viewable() { [ "$(geometry "$icon" | awk '{ print $5 }')" = IsViewable ]; }
wait_for 10 icon_viewable || fail "the tray icon is not shown: $(geometry "$icon")"
ok

# The program's viewable windows named exactly "Orlavec", other than its tray icon.
shown_windows() {
    local id
    for id in $(xdotool search --all --onlyvisible --pid "$app_pid" --name '^Orlavec$' 2>/dev/null); do
        [ "$id" != "$(printf '%d' "$icon")" ] || continue
        [ "$(xdotool getwindowname "$id")" != Orlavec ] || echo "$id"
    done
    return 0
}

step="waiting for capture to start"
wait_for 20 grep -q $'\tSignal Start$' "$work/app.out" || fail "no 'Signal Start' within 20 s"
ok
step="checking that the window is hidden at start"
sleep 1 # time enough for a window shown at start to be mapped
[ -z "$(shown_windows)" ] || fail "a window 'Orlavec' is mapped at start"
ok

# Double-clicks the tray icon at its centre, then moves the pointer off it (to an empty
# spot of the desktop) so that no tip of the icon comes up.
double_click_icon() {
    local x y w h _m
    read -r x y w h _m < <(geometry "$icon")
    xdotool mousemove $((x + w / 2)) $((y + h / 2)) sleep 0.2 click --repeat 2 --delay 80 1 \
        sleep 0.2 mousemove 900 100
}

window=
find_window() {
    local found
    found=$(shown_windows)
    [ -n "$found" ] || return 1
    [ "$(printf '%s\n' "$found" | wc -l)" -eq 1 ] || fail "several windows 'Orlavec': $found"
    window=$found
}

step="showing the window by a double-click on the tray icon"
double_click_icon
wait_for 10 find_window || fail "no window 'Orlavec' mapped within 10 s of the double-click"
ok

# Outer bounds of the window: its client area widened by the frame the window manager drew.
fx='' fy='' fw='' fh=''
outer_bounds() {
    local x y w h _m l r t b
    read -r x y w h _m < <(geometry "$window")
    read -r l r t b < <(xprop -id "$window" _NET_FRAME_EXTENTS |
        awk -F '= ' 'NF == 2 { gsub(/,/, ""); print $2 }')
    [ -n "${b:-}" ] || return 1
    fx=$((x - l)) fy=$((y - t)) fw=$((w + l + r)) fh=$((h + t + b))
}
bounds_as_set() {
    outer_bounds && [ "$fx $fy $fw $fh" = "$want_left $want_top $want_width $want_height" ]
}
step="checking the window's bounds from the settings"
wait_for 10 bounds_as_set ||
    fail "outer bounds $fx,$fy ${fw}x$fh, expected $want_left,$want_top ${want_width}x$want_height"
ok

# --- Signal: silence, then a tone. ----------------------------------------------------------
# The threshold is 0: digital silence reads 0, so it is at the threshold and gives Down.
step="waiting for 'Signal Down' on silence"
wait_for 20 grep -q $'\tSignal Down$' "$work/app.out" || fail "no 'Signal Down' within 20 s"
[ ! -e "$high_marker" ] || fail "the High program ran on silence"
ok

step="playing a tone"
sox -D -n -t raw -r 44100 -e signed -b 16 -c 1 "$work/tone.raw" synth 15 sine 880 vol 0.8
pacat --playback -d test --format=s16le --rate=44100 --channels=1 \
    --client-name=window-e2e-tone "$work/tone.raw" >/dev/null 2>&1 &
tone_pid=$!
pids+=("$tone_pid")
wait_for 15 test -s "$high_marker" || fail "the High program wrote no marker within 15 s"
kill "$tone_pid" 2>/dev/null || true
# At 0.8 of full scale the tone's negative peak is the byte 25, 103 below the centre 128:
# 205.2 rounds to 205.
[ "$(cat "$high_marker")" = "High 205" ] ||
    fail "the marker holds '$(cat "$high_marker")', not 'High 205'"
grep -q $'\tSignal High$' "$work/app.out" || fail "no 'Signal High' in the log"
# Every log line is "<date time><tab><event>"; Start, then Down, then High.
bad=$(grep -v -E $'^[^\t]+\tSignal (Start|Stop|High|Down)$' "$work/app.out" || true)
[ -z "$bad" ] || fail "lines of the log that are no event lines: $bad"
order=$(cut -f 2 "$work/app.out" | head -n 3 | paste -s -d ,)
[ "$order" = "Signal Start,Signal Down,Signal High" ] || fail "log begins $order"
ok

# --- Save config, through the window's menu and its shortcut. -------------------------------
# The program's viewable popup menu, if one is open: its override-redirect window other than
# the tray icon (the pointer never rests on the icon, so no tip of it is up).
popup=
find_popup() {
    local id
    popup=
    for id in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
        [ "$id" != "$(printf '%d' "$icon")" ] || continue
        if xwininfo -id "$id" | grep -q 'Override Redirect State: yes'; then
            popup=$id
            return 0
        fi
    done
    return 1
}
no_popup() { ! find_popup; }

# Right-clicks the window's background: its left margin, beside the event table.
open_window_menu() {
    local x y _w _h _m
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    read -r x y _w _h _m < <(geometry "$window")
    xdotool mousemove $((x + 2)) $((y + 135)) sleep 0.2 click 3
    wait_for 10 find_popup || fail "no menu opened within 10 s of the right click"
}

# check_saved: the file comes to hold exactly what a first save writes, the window's current
# outer bounds included.
saved_as_expected() { cmp -s "$work/expected.ini" "$ini"; }
check_saved() {
    outer_bounds || fail "no frame extents on the window"
    expected_ini "$fx" "$fy" "$fw" "$fh" >"$work/expected.ini"
    wait_for 10 test -e "$ini" || fail "no settings file written within 10 s"
    wait_for 5 saved_as_expected || {
        diff <(cat -A "$work/expected.ini") <(cat -A "$ini") >&2 || true
        fail "the settings file differs from the expected one (< expected, > written)"
    }
}

step="Save config by a click on the first item of the window's menu"
rm -f "$ini"
open_window_menu
read -r mx my mw mh _m < <(geometry "$popup")
# The first item, with its diskette (navy, #000080) at the left of the item.
import -window root -crop "${mw}x${mh}+${mx}+${my}" +repage "$out_dir/window-e2e-menu.png"
navy=$(convert "$out_dir/window-e2e-menu.png" -crop "40x24+0+0" +repage -fill white \
    +opaque '#000080' -fill black -opaque '#000080' -format '%[fx:round(w*h*(1-mean))]' info:)
[ "$navy" -ge 20 ] || fail "no diskette at the first item of the menu ($navy navy pixels)"
xdotool mousemove $((mx + mw / 2)) $((my + 8)) sleep 0.2 click 1
wait_for 10 no_popup || fail "the menu stayed open"
check_saved
ok

step="Save config by the mnemonic S in the window's menu"
rm -f "$ini"
open_window_menu
xdotool key s
wait_for 10 no_popup || fail "the menu stayed open"
check_saved
ok

step="Save config by Ctrl+S"
rm -f "$ini"
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+s
check_saved
ok

# --- Minimise to the tray, show again. ------------------------------------------------------
wm_state() { xprop -id "$window" WM_STATE 2>/dev/null | awk -F ': ' '/window state/ { print $2 }'; }
hidden() {
    [ "$(geometry "$window" | awk '{ print $5 }')" = IsUnMapped ] &&
        [ "$(wm_state)" != Iconic ]
}
step="minimising the window hides it to the tray"
xdotool windowminimize "$window"
wait_for 10 hidden ||
    fail "window not hidden: $(geometry "$window" | awk '{ print $5 }'), state '$(wm_state)'"
icon_viewable || fail "the tray icon went away"
ok

step="showing the window again from the tray"
double_click_icon
wait_for 10 find_window || fail "no window 'Orlavec' mapped within 10 s of the double-click"
[ "$(wm_state)" = Normal ] || fail "window state '$(wm_state)'"
wait_for 10 bounds_as_set ||
    fail "outer bounds $fx,$fy ${fw}x$fh, expected $want_left,$want_top ${want_width}x$want_height"
ok

step="screenshot of the shown window"
sleep 0.5
import -window root -crop "${fw}x${fh}+${fx}+${fy}" +repage "$out_dir/window-e2e.png"
[ "$(identify -format '%wx%h' "$out_dir/window-e2e.png")" = "${fw}x$fh" ] ||
    fail "the screenshot has not the window's size"
echo "screenshot: $out_dir/window-e2e.png"
ok

# --- Close from the tray menu. --------------------------------------------------------------
step="closing through the tray menu"
saved_bytes=$(md5sum <"$ini")
saved_time=$(stat -c %Y.%y "$ini")
read -r x y w h _m < <(geometry "$icon")
xdotool mousemove $((x + w / 2)) $((y + h / 2)) sleep 0.2 click 3
wait_for 10 find_popup || fail "no tray menu within 10 s of the right click"
read -r mx my mw mh _m < <(geometry "$popup")
import -window root -crop "${mw}x${mh}+${mx}+${my}" +repage "$out_dir/window-e2e-tray-menu.png"
# "Close" is the last item.
xdotool mousemove $((mx + mw / 2)) $((my + mh - 8)) sleep 0.2 click 1
exited() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_for 15 exited || fail "the program still runs 15 s after Close"
rc=0
wait "$app_pid" || rc=$?
app_pid=
[ "$rc" -eq 0 ] || fail "the program exited with $rc"
last=$(tail -n 1 "$work/app.out" | cut -f 2)
[ "$last" = "Signal Stop" ] || fail "the last log line is '$last', not 'Signal Stop'"
if [ "$(md5sum <"$ini")" != "$saved_bytes" ] || [ "$(stat -c %Y.%y "$ini")" != "$saved_time" ]; then
    fail "closing rewrote the settings file"
fi
ok
