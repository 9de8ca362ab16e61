#!/usr/bin/env bash
# CPU and memory of live capture, side by side in one run, on a private PulseAudio server and
# on a private PipeWire server (with its PulseAudio service), each with a null sink "test"
# into which tone bursts and silences play. Captured from the sink's monitor at the same time:
#
#   parec --latency-msec=100        the floor: a plain client of the same stream, 8-bit mono
#   orlavec --headless              the monitor without a window
#   orlavec                         the window program, its window hidden in the tray (on a
#                                   private X desktop of the tests, with a tray)
#
# CPU is the time the process's threads ran between two samples taken after start-up
# (/proc/PID/task/*/schedstat, nanoseconds); peak RSS is VmHWM at the end.
# Targets: --headless at most 1.2 times parec's CPU; its peak RSS at most 15 MB. With SCRAPE,
# --headless also serves its metrics, scraped as Prometheus does every SCRAPE seconds (the
# scraper's own CPU not counted).
#
# A process's CPU varies from one start to the next by more than the target's margin, so the
# three start afresh ROUNDS times on each server (default 4). Above all it depends on the order
# in which the clients connected: on this 2-core machine the same client was charged about twice
# as much in one place as in the other, whichever client it was. So parec and --headless take
# turns at connecting first (odd rounds parec, even rounds --headless; the window program always
# last), and the ratio is their total CPU over all the rounds, in which each had each place
# equally often (with an even ROUNDS). The CPU column shows the median of the rounds.
#
# With CONTROL=1 a second parec takes --headless's place, in the same turns: how far apart
# two identical clients come out on this machine, the floor of the comparison.
#
#   [ROUNDS=N] [CONTROL=1] headless-capture.sh ORLAVEC [SECONDS [SCRAPE]]
#                                                   (SECONDS a round, default 30)
set -euo pipefail

orlavec=${1:?usage: headless-capture.sh ORLAVEC [SECONDS [SCRAPE]]}
seconds=${2:-30}
scrape=${3:-}
rounds=${ROUNDS:-4}
here=$(cd "$(dirname "$0")" && pwd)
pulse_script="$here/../../tests/support/pulse-server"
settle=5 # seconds of start-up left out of the figures

dir=$(mktemp -d /tmp/orlavec-capture-bench-XXXXXX)
pids=()
pipewire_pid=""
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -z "$pipewire_pid" ] || kill -- -"$pipewire_pid" 2>/dev/null || true
    # The desktop first: its X server is a child too, which the wait would wait for.
    desktop_stop 2>/dev/null || true
    wait 2>/dev/null || true
    "$pulse_script" stop "$dir/pulse" >/dev/null 2>&1 || true
    rm -rf "$dir"
}
trap cleanup EXIT

wait_for() { # tenths of a second, command...
    local n=$1
    shift
    for ((i = 0; i < n; i++)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# --- The desktop for the window program: X server, window manager, tray. ---
# shellcheck source=../../tests/support/desktop-session
source "$here/../../tests/support/desktop-session"
desktop_start "$dir/desktop"
display=$DISPLAY
unset DISPLAY

# The window program reads the settings file beside it: a copy of it, with its module.
mkdir -p "$dir/bin"
cp "$orlavec" "$dir/bin/orlavec"
cp "$(dirname "$orlavec")"/orlavec-*.so "$dir/bin/"
export HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config"
mkdir -p "$HOME"

# Tone bursts and silences for the whole run, so that both events fire while it is measured.
sox -D -n -r 44100 -c 1 -b 16 "$dir/burst.wav" synth 4 sine 1000 vol 0.5 pad 0 6
sox -D "$dir/burst.wav" "$dir/play.wav" repeat $(((seconds + settle + 30) / 10))

cpu_ns() { # pid: nanoseconds its live threads have run
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ t += $1 } END { printf "%d\n", t }'
}
peak_rss_kib() { awk '/^VmHWM:/ { print $2 }' /proc/"$1"/status; }

start_parec() {
    parec -d test.monitor --format=u8 --rate=44100 --channels=1 --latency-msec=100 >/dev/null &
}
# Waits until N clients record from the source (or 10 s), so that they connect in turn.
wait_connected() {
    wait_for 100 sh -c "[ \$(pactl list short source-outputs | wc -l) -ge $1 ]" || true
}

# measure SERVER_NAME: runs the three captures at once and appends their figures to
# $dir/figures as "server tool cpu_percent rss_kib round".
measure() {
    local server=$1
    local monitor device
    monitor=$(pactl list sources | awk '
        /^[^ \t]/ { in_block = 0 }
        /^[ \t]*Name: test\.monitor$/ { in_block = 1 }
        in_block && /^[ \t]*Description: / { sub(/^[ \t]*Description: /, ""); print; exit }')
    device=$("$orlavec" --list-devices | awk -F '\t' -v name="$monitor" '$2 == name { print $1; exit }')
    [ -n "$device" ] || {
        echo "headless-capture: '$monitor' is not in the device list on $server" >&2
        exit 1
    }
    printf '[Input]\nDevice=%s\nThreshold=25\nRecord=1\nDelaiHigh=00h00m00s100ms\nDelaiDown=00h00m02s000ms\n' \
        "$device" >"$dir/bin/orlavec.ini"

    paplay -d test "$dir/play.wav" &
    local player=$!
    local parec_pid headless_pid
    if ((round % 2 == 1)); then
        start_parec
        parec_pid=$!
        wait_connected 1
    fi
    local metrics=() port="" scraper=""
    if [ -n "$scrape" ]; then
        port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
        metrics=(--metrics "$port")
    fi
    if [ -n "${CONTROL:-}" ]; then
        start_parec
    else
        (exec "$dir/bin/orlavec" --headless --config "$dir/bin/orlavec.ini" \
            --device "$device" "${metrics[@]}" >"$dir/headless-$server.log") &
    fi
    headless_pid=$!
    wait_connected $((round % 2 == 1 ? 2 : 1))
    if ((round % 2 == 0)); then
        start_parec
        parec_pid=$!
        wait_connected 2
    fi
    if [ -n "$scrape" ]; then
        # As Prometheus does: a new connection and a whole exposition each time.
        while sleep "$scrape"; do
            curl -sf -o /dev/null "http://127.0.0.1:$port/metrics" && echo ok >>"$dir/scrapes-$server.txt"
        done &
        scraper=$!
        pids+=("$scraper")
    fi
    DISPLAY=$display QT_QPA_PLATFORM=xcb "$dir/bin/orlavec" >"$dir/window-$server.log" 2>&1 &
    local window_pid=$!
    pids+=("$player" "$parec_pid" "$headless_pid" "$window_pid")

    sleep "$settle"
    local names=(parec headless window) procs=("$parec_pid" "$headless_pid" "$window_pid")
    local before=() after=() i
    for i in 0 1 2; do before[i]=$(cpu_ns "${procs[i]}"); done
    local t0 t1
    t0=$(date +%s%N)
    sleep "$seconds"
    for i in 0 1 2; do after[i]=$(cpu_ns "${procs[i]}"); done
    t1=$(date +%s%N)
    for i in 0 1 2; do
        kill -0 "${procs[i]}" 2>/dev/null || {
            echo "headless-capture: ${names[i]} stopped early on $server" >&2
            exit 1
        }
        echo "$server ${names[i]} $(awk -v a="${before[i]}" -v b="${after[i]}" -v t0="$t0" -v t1="$t1" \
            'BEGIN { printf "%.4f", (b - a) / (t1 - t0) * 100 }') $(peak_rss_kib "${procs[i]}") $round" \
            >>"$dir/figures"
    done
    [ -z "$scraper" ] || kill "$scraper" 2>/dev/null || true
    kill -TERM "$headless_pid" "$window_pid" "$parec_pid" "$player" 2>/dev/null || true
    wait "$headless_pid" "$window_pid" "$parec_pid" "$player" 2>/dev/null || true
    if [ -n "${CONTROL:-}" ]; then
        echo "$server: a second parec in --headless's place"
    else
        events=$(grep -c $'\tSignal \\(High\\|Down\\)$' "$dir/headless-$server.log" || true)
        echo "$server: $events High/Down events logged by --headless"
    fi
    if [ -n "$scrape" ]; then
        echo "$server: metrics scraped every $scrape s, $(wc -l <"$dir/scrapes-$server.txt" 2>/dev/null || echo 0) scrapes answered"
    fi
}

: >"$dir/figures"

# --- PulseAudio. ---
"$pulse_script" start "$dir/pulse" >/dev/null
export PULSE_SERVER="unix:$dir/pulse/pulse.sock"
for ((round = 1; round <= rounds; round++)); do measure PulseAudio; done
"$pulse_script" stop "$dir/pulse" >/dev/null

# --- PipeWire with its PulseAudio service, as a desktop runs it. ---
mkdir -m700 "$dir/pipewire"
setsid env XDG_RUNTIME_DIR="$dir/pipewire" dbus-run-session -- sh -c \
    'pipewire & sleep 1; wireplumber & sleep 1; pipewire-pulse & wait' >"$dir/pipewire.log" 2>&1 &
pipewire_pid=$!
export PULSE_SERVER="unix:$dir/pipewire/pulse/native"
wait_for 200 pactl info || {
    cat "$dir/pipewire.log" >&2
    echo "headless-capture: PipeWire did not start" >&2
    exit 1
}
pactl load-module module-null-sink sink_name=test rate=44100 channels=1 >/dev/null
wait_for 100 sh -c 'pactl list short sources | grep -q "test.monitor"'
for ((round = 1; round <= rounds; round++)); do measure PipeWire; done
kill -- -"$pipewire_pid" 2>/dev/null || true
pipewire_pid=""

awk -v pulse="$(pulseaudio --version | cut -d' ' -f2)" -v pw="$(pipewire --version | awk '/libpipewire/ { print $NF; exit }')" \
    -v seconds="$seconds" -v rounds="$rounds" '
    function median(list,    v, m, a, b, t) {
        m = split(list, v, " ")
        for (a = 1; a <= m; a++) for (b = a + 1; b <= m; b++) if (v[b] < v[a]) { t = v[a]; v[a] = v[b]; v[b] = t }
        return m % 2 ? v[(m + 1) / 2] : (v[m / 2] + v[m / 2 + 1]) / 2
    }
    {
        cpu[$1 " " $2 " " $5] = $3; k = $1 " " $2
        if ($4 > rss[k]) rss[k] = $4
        if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 }
    }
    END {
        printf "\nLive capture, %d rounds of %d s after %d s of start-up (PulseAudio %s, PipeWire %s).\n", rounds, seconds, 5, pulse, pw
        printf "CPU: median of the rounds; vs parec: total CPU over the rounds against parec'"'"'s total;\n"
        printf "each round: p or h for whichever of parec and --headless connected first.\n"
        printf "%-11s %-9s %11s %12s %10s   %s\n", "server", "process", "CPU (core)", "vs parec", "peak RSS", "each round vs parec"
        split("parec headless window", tools, " ")
        for (i = 1; i <= n; i++) {
            s = order[i]
            for (j = 1; j <= 3; j++) {
                k = s " " tools[j]; cpus = ""; each = ""; total = 0; totalParec = 0
                for (r = 1; r <= rounds; r++) {
                    c = cpu[k " " r]; p = cpu[s " parec " r]
                    total += c; totalParec += p
                    cpus = cpus " " c; each = each sprintf(" %s:%.2fx", r % 2 ? "p" : "h", c / p)
                }
                ratio[k] = total / totalParec
                printf "%-11s %-9s %10.3f%% %11.2fx %7.1f MB  %s\n", s, tools[j], median(cpus), ratio[k], rss[k] / 1024, each
            }
        }
        printf "\n%-11s %-32s %10s %8s\n", "server", "target", "measured", ""
        for (i = 1; i <= n; i++) {
            s = order[i]; r = ratio[s " headless"]; m = rss[s " headless"] / 1024
            printf "%-11s %-32s %9.2fx %8s\n", s, "--headless CPU <= 1.2x parec", r, (r <= 1.2 ? "met" : "MISSED")
            printf "%-11s %-32s %7.1f MB %8s\n", s, "--headless peak RSS <= 15 MB", m, (m <= 15 ? "met" : "MISSED")
        }
    }' "$dir/figures"
