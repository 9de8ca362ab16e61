#!/usr/bin/env bash
# window-session-e2e.sh PROGRAM CASE
# The program with its window on a private desktop (tests/support/desktop-session: Xvfb,
# openbox, a trayer panel that leaves a 1024 x 738 work area), in the situations a changing
# session brings, listening to the tests' PulseAudio server (PULSE_SERVER):
#   late-tray   the tray comes after the program (autostart before the panel): the window shows
#               at start, and once the tray is there minimising hides it to the tray; when the
#               tray goes, a hidden window comes back, and minimising iconifies it again
#   bounds      settings whose bounds lie beyond the screen (a monitor unplugged) or have an
#               absurd size: the window shows, whole, inside the work area, keeping its size
#               where it fits, and "Save config" stores what is shown
#   slow-wm     the window manager frames the window a second late: the outer bounds from the
#               settings are met all the same, and saved as they were, start after start
#   signals     SIGTERM, SIGINT and SIGHUP: "Signal Stop", then exit status 0
set -euo pipefail
# shellcheck source=../support/desktop-session
source "$(dirname "${BASH_SOURCE[0]}")/../support/desktop-session"

built=${1:?usage: window-session-e2e.sh PROGRAM CASE}
case_name=${2:?usage: window-session-e2e.sh PROGRAM CASE}

step="setting up"
work=$(mktemp -d "${TMPDIR:-/tmp}/orlavec-session-e2e.XXXXXX")
app_pid=
silence_pid=

cleanup() {
    local rc=$?
    if [ "$rc" -ne 0 ]; then
        echo "FAIL (exit $rc) during: $step" >&2
        for f in app.out app.err; do
            if [ -f "$work/$f" ]; then
                echo "--- $f:" >&2
                cat "$work/$f" >&2
            fi
        done
    fi
    stop_app
    if [ -n "$silence_pid" ]; then
        kill "$silence_pid" 2>/dev/null || true
        wait "$silence_pid" 2>/dev/null || true
    fi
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

# --- The program's folder. ------------------------------------------------------------------
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
app=$work/bin/orlavec
ini=$work/bin/orlavec.ini
mkdir -p "$work/bin"
cp "$built" "$app"
cp "$(dirname "$built")"/orlavec-*.so "$work/bin/"

# write_ini LEFT TOP WIDTH HEIGHT [RECORD [DEVICE]]
write_ini() {
    printf '%s\n' "[orlavec]" "Top=$2" "Left=$1" "Width=$3" "Height=$4" "WindowState=0" \
        "[Input]" "Device=${6:--1}" "Threshold=25" "Record=${5:-0}" >"$ini"
}

# --- The program. ---------------------------------------------------------------------------
start_app() {
    : >"$work/app.out"
    : >"$work/app.err"
    (cd "$work" && exec "$app" >"$work/app.out" 2>"$work/app.err") &
    app_pid=$!
    window='' icon='' icon_dec=''
}

stop_app() {
    [ -n "$app_pid" ] || return 0
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=
}

running() { kill -0 "$app_pid" 2>/dev/null; }

# geometry ID: absolute X Y, width, height, map state
geometry() {
    xwininfo -id "$1" 2>/dev/null | awk '
        /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } /Map State:/ { m = $NF }
        END { print x, y, w, h, m }'
}

# The program's window "Orlavec" (not its tray icon), found once it has been mapped and kept.
window=
find_window() {
    local id
    [ -z "$window" ] || return 0
    for id in $(xdotool search --all --onlyvisible --pid "$app_pid" --name '^Orlavec$' 2>/dev/null); do
        [ "$id" != "$icon_dec" ] || continue
        xprop -id "$id" WM_STATE 2>/dev/null | grep -q 'window state' || continue
        window=$id
        return 0
    done
    running || fail "the program ended"
    return 1
}
map_state() { [ -n "$window" ] && geometry "$window" | awk '{ print $5 }'; }
wm_state() { xprop -id "$window" WM_STATE 2>/dev/null | awk -F ': ' '/window state/ { print $2 }'; }
shown() { find_window && [ "$(map_state)" = IsViewable ] && [ "$(wm_state)" = Normal ]; }
hidden_to_tray() { [ "$(map_state)" = IsUnMapped ] && [ "$(wm_state)" != Iconic ]; }
iconified() { [ "$(wm_state)" = Iconic ]; }

# The program's icon: its window embedded in the tray's panel.
icon=
icon_dec=
find_icon() {
    local id pid
    icon=
    [ -n "$DESKTOP_PANEL" ] || return 1
    for id in $(xwininfo -id "$DESKTOP_PANEL" -tree 2>/dev/null | awk '$1 ~ /^0x/ { print $1 }'); do
        [ "$id" != "$DESKTOP_PANEL" ] || continue
        pid=$(xprop -id "$id" _NET_WM_PID 2>/dev/null | awk '{ print $NF }')
        if [ "$pid" = "$app_pid" ] &&
            [ "$(geometry "$id" | awk '{ print $5 }')" = IsViewable ]; then
            icon=$id
            icon_dec=$(printf '%d' "$id")
            return 0
        fi
    done
    running || fail "the program ended"
    return 1
}

double_click_icon() {
    local x y w h _m
    read -r x y w h _m < <(geometry "$icon")
    xdotool mousemove $((x + w / 2)) $((y + h / 2)) sleep 0.2 click --repeat 2 --delay 80 1 \
        sleep 0.2 mousemove 900 100
}

# Outer bounds of the window: its client area widened by the frame the window manager drew.
fx='' fy='' fw='' fh='' frame_l='' frame_r='' frame_t='' frame_b=''
outer_bounds() {
    local x y w h _m
    read -r x y w h _m < <(geometry "$window")
    read -r frame_l frame_r frame_t frame_b < <(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null |
        awk -F '= ' 'NF == 2 { gsub(/,/, ""); print $2 }')
    [ -n "${frame_b:-}" ] || return 1
    fx=$((x - frame_l)) fy=$((y - frame_t)) fw=$((w + frame_l + frame_r)) fh=$((h + frame_t + frame_b))
}
bounds_are() { outer_bounds && [ "$fx $fy $fw $fh" = "$*" ]; }

# Every window of the program, for a failure to show what there was: ID, name, map state and
# the window manager's state.
program_windows() {
    local id
    for id in $(xdotool search --all --pid "$app_pid" 2>/dev/null); do
        echo "$id '$(xdotool getwindowname "$id" 2>/dev/null)' $(geometry "$id" | awk '{ print $5 }')" \
            "'$(xprop -id "$id" WM_STATE 2>/dev/null | awk -F ': ' '/window state/ { print $2 }')'"
    done | paste -sd ';' -
}

# Waits until the window shows with the given outer bounds, and checks they stay.
expect_shown_at() {
    wait_for 10 shown ||
        fail "the window is not shown: map state '$(map_state)', state '$(wm_state)';" \
            "the program's windows: $(program_windows)"
    wait_for 10 bounds_are "$@" || fail "outer bounds $fx,$fy ${fw}x$fh, expected $*"
    sleep 0.5
    bounds_are "$@" || fail "outer bounds moved on to $fx,$fy ${fw}x$fh, expected $*"
}

ini_value() { awk -F '=' -v k="$1" '$1 == k { sub(/\r$/, "", $2); print $2 }' "$ini"; }
saved_bounds() { echo "$(ini_value Left) $(ini_value Top) $(ini_value Width) $(ini_value Height)"; }

# Ctrl+S in the window, then the settings file holds these outer bounds.
save_and_expect() {
    local want="$*"
    rm -f "$ini"
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    xdotool key --clearmodifiers ctrl+s
    wait_for 10 test -e "$ini" || fail "no settings file written within 10 s of Ctrl+S"
    wait_for 5 sh -c "grep -q '^ParamDown=' '$ini'" || fail "the settings file is incomplete"
    [ "$(saved_bounds)" = "$want" ] || fail "saved bounds $(saved_bounds), expected $want"
}

minimise() { xdotool windowminimize "$window"; }

# --- The cases. -----------------------------------------------------------------------------
case_late_tray() {
    step="starting a desktop without a tray"
    desktop_start "$work/desktop" --no-tray || fail "no desktop"
    write_ini 200 120 300 330
    start_app
    ok

    step="without a tray the window shows at start"
    expect_shown_at 200 120 300 330
    ok

    step="the tray comes: the icon goes into it"
    desktop_tray_start || fail "no tray"
    wait_for 20 find_icon || fail "no icon of the program in the tray within 20 s"
    ok

    step="minimising now hides the window to the tray"
    minimise
    wait_for 10 hidden_to_tray ||
        fail "not hidden to the tray: map state '$(map_state)', state '$(wm_state)'"
    ok

    step="the tray icon shows it again"
    double_click_icon
    expect_shown_at 200 120 300 330
    ok

    step="the tray goes while the window is hidden: the window comes back"
    minimise
    wait_for 10 hidden_to_tray || fail "not hidden to the tray"
    desktop_tray_stop || fail "the tray did not stop"
    wait_for 10 shown || fail "the window stayed hidden with no tray to show it from"
    ok

    step="without the tray minimising iconifies again"
    minimise
    wait_for 10 iconified || fail "not iconified: map state '$(map_state)', state '$(wm_state)'"
    ok
}

case_bounds() {
    step="starting the desktop"
    desktop_start "$work/desktop" || fail "no desktop"
    ok
    local minimum_w minimum_h
    # settings bounds -> expected outer bounds (MIN: the window's smallest outer size), and
    # whether the tray is there to show it from
    local cases=(
        "1800 174 300 330|724 174 300 330|tray"
        "-400 174 300 330|0 174 300 330|tray"
        "200 900 300 330|200 408 300 330|tray"
        "900 174 300 330|724 174 300 330|tray"
        "200 120 0 0|200 120 MIN|tray"
        "200 120 32767 32767|0 0 1024 738|tray"
        "1800 174 300 330|724 174 300 330|no tray"
    )
    local entry wanted expected tray
    for entry in "${cases[@]}"; do
        IFS='|' read -r wanted expected tray <<<"$entry"
        step="settings bounds $wanted, $tray"
        if [ "$tray" = "no tray" ] && [ -n "$DESKTOP_PANEL" ]; then
            desktop_tray_stop || fail "the tray did not stop"
        fi
        # shellcheck disable=SC2086
        write_ini $wanted
        start_app
        if [ "$tray" = tray ]; then
            wait_for 20 find_icon || fail "no icon of the program in the tray within 20 s"
            double_click_icon
        fi
        wait_for 10 shown || fail "the window never shows: map state '$(map_state)'"
        if [[ $expected == *MIN ]]; then
            outer_bounds || fail "no frame on the window"
            # The window's smallest client size, 150 x 120, in its frame.
            minimum_w=$((150 + frame_l + frame_r)) minimum_h=$((120 + frame_t + frame_b))
            expected=${expected/MIN/$minimum_w $minimum_h}
        fi
        # shellcheck disable=SC2086
        expect_shown_at $expected
        # shellcheck disable=SC2086
        save_and_expect $expected
        stop_app
        ok
    done
}

# The window manager that desktop_start started, a child of this shell.
wm_pid() { pgrep -P $$ -x openbox; }

# The program's window exists, mapped or not (a window manager that holds it back keeps it
# unmapped).
window_created() {
    running || fail "the program ended"
    [ -n "$(xdotool search --pid "$app_pid" --name '^Orlavec$' 2>/dev/null)" ]
}

case_slow_wm() {
    # Without a tray the window shows at start, as it does from the tray, with no click that
    # a held-up window manager would swallow.
    step="starting a desktop without a tray"
    desktop_start "$work/desktop" --no-tray || fail "no desktop"
    local wm
    wm=$(wm_pid)
    [[ $wm =~ ^[0-9]+$ ]] || fail "no process id of the window manager: '$wm'"
    write_ini 200 120 300 330
    ok

    local round
    for round in 1 2; do
        step="the window manager frames the window a second late (start $round)"
        kill -STOP "$wm"
        start_app
        # The window is asked to show as soon as it exists; the window manager answers a
        # second after that.
        wait_for 20 window_created || fail "no window of the program within 20 s"
        sleep 1
        kill -CONT "$wm"
        expect_shown_at 200 120 300 330
        # What is saved is what the settings said, start after start.
        save_and_expect 200 120 300 330
        stop_app
        ok
    done
}

case_signals() {
    step="starting the desktop"
    desktop_start "$work/desktop" || fail "no desktop"
    timeout 20 "$app" --list-devices >"$work/devices" 2>&1 || fail "orlavec --list-devices failed"
    local device
    device=$(awk -F '\t' '$2 ~ /^Monitor of / { print $1; exit }' "$work/devices")
    [[ $device =~ ^[0-9]+$ ]] || fail "no monitor source in: $(cat "$work/devices")"
    pacat --playback -d test --format=s16le --rate=44100 --channels=1 --latency-msec=100 \
        --client-name=session-e2e-silence </dev/zero >/dev/null 2>&1 &
    silence_pid=$!
    ok

    local signal rc last
    for signal in TERM INT HUP; do
        step="SIG$signal to the window program"
        write_ini 200 120 300 330 1 "$device"
        start_app
        wait_for 20 grep -q $'\tSignal Start$' "$work/app.out" || fail "no 'Signal Start' within 20 s"
        kill -s "$signal" "$app_pid"
        wait_for 15 sh -c "! kill -0 $app_pid 2>/dev/null" || fail "still running 15 s after SIG$signal"
        rc=0
        wait "$app_pid" || rc=$?
        app_pid=
        [ "$rc" -eq 0 ] || fail "exit status $rc"
        last=$(tail -n 1 "$work/app.out" | cut -f 2)
        [ "$last" = "Signal Stop" ] || fail "the last log line is '$last', not 'Signal Stop'"
        ok
    done
}

case "$case_name" in
late-tray) case_late_tray ;;
bounds) case_bounds ;;
slow-wm) case_slow_wm ;;
signals) case_signals ;;
*) fail "unknown case $case_name" ;;
esac
