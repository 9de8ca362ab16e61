#!/usr/bin/env bash
# CPU time and peak RSS of `orlavec --headless` over live capture from a private PulseAudio
# server, from the null sink's monitor while tone bursts and silences play into the sink.
# Targets: at most 0.2 % of one core and 15 MB of peak RSS over 60 s, with or without a
# Prometheus scrape of its metrics every SCRAPE seconds (the scraper's own CPU not counted).
#
#   headless-capture.sh ORLAVEC [SECONDS [SCRAPE]]
set -euo pipefail

orlavec=${1:?usage: headless-capture.sh ORLAVEC [SECONDS [SCRAPE]]}
seconds=${2:-60}
scrape=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
pulse_script="$here/../../tests/support/pulse-server"
settle=5 # seconds of start-up left out of the steady figure

dir=$(mktemp -d /tmp/orlavec-headless-bench-XXXXXX)
player=""
timer=""
scraper=""
cleanup() {
    [ -z "$scraper" ] || kill "$scraper" 2>/dev/null || true
    [ -z "$player" ] || kill "$player" 2>/dev/null || true
    [ -z "$timer" ] || kill "$timer" 2>/dev/null || true
    wait 2>/dev/null || true
    "$pulse_script" stop "$dir/pulse" >/dev/null 2>&1 || true
    rm -rf "$dir"
}
trap cleanup EXIT

"$pulse_script" start "$dir/pulse" >/dev/null
export PULSE_SERVER="unix:$dir/pulse/pulse.sock"
export HOME="$dir" XDG_CONFIG_HOME="$dir/.config"
unset DISPLAY WAYLAND_DISPLAY

# Tone bursts and silences for the whole run, so that both events fire while it is measured.
sox -D -n -r 44100 -c 1 -b 16 "$dir/burst.wav" synth 4 sine 1000 vol 0.5 pad 0 6
sox -D "$dir/burst.wav" "$dir/play.wav" repeat $(((seconds + settle + 20) / 10))
printf '[Input]\nThreshold=25\nDelaiHigh=00h00m00s100ms\nDelaiDown=00h00m02s000ms\n' \
    >"$dir/orlavec.ini"

monitor=$(pactl list sources | awk '
    /^[^ \t]/ { in_block = 0 }
    /^[ \t]*Name: test\.monitor$/ { in_block = 1 }
    in_block && /^[ \t]*Description: / { sub(/^[ \t]*Description: /, ""); print; exit }')
device=$("$orlavec" --list-devices | awk -F '\t' -v name="$monitor" '$2 == name { print $1; exit }')
[ -n "$device" ] || {
    echo "headless-capture: '$monitor' is not in the device list" >&2
    exit 1
}

paplay -d test "$dir/play.wav" &
player=$!

metrics=()
if [ -n "$scrape" ]; then
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    metrics=(--metrics "$port")
fi

# /usr/bin/time gives the whole life (start-up included) and the peak RSS; /proc gives the
# steady figure between two samples taken after start-up.
/usr/bin/time -o "$dir/time.txt" -f "%U %S %e %M" \
    "$orlavec" --headless --config "$dir/orlavec.ini" --device "$device" "${metrics[@]}" \
    >"$dir/log.txt" &
timer=$!
pid=""
for ((i = 0; i < 100; i++)); do
    pid=$(pgrep -P "$timer" || true)
    [ -z "$pid" ] || break
    sleep 0.1
done
[ -n "$pid" ] || {
    echo "headless-capture: orlavec did not start" >&2
    exit 1
}
if [ -n "$scrape" ]; then
    # As Prometheus does: a new connection and a whole exposition each time.
    while sleep "$scrape"; do
        curl -sf -o /dev/null "http://127.0.0.1:$port/metrics" && echo ok >>"$dir/scrapes.txt"
    done &
    scraper=$!
fi
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
sleep "$settle"
t0=$(ticks "$pid")
s0=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks "$pid")
s1=$(date +%s.%N)
[ -z "$scraper" ] || kill "$scraper"
scraper=""
kill -TERM "$pid"
wait "$timer"
timer=""

read -r user sys elapsed rss_kib <"$dir/time.txt"
events=$(grep -c $'\tSignal \\(High\\|Down\\)$' "$dir/log.txt" || true)
echo "orlavec --headless, live capture from PulseAudio $(pulseaudio --version | cut -d' ' -f2)" \
    "(null sink monitor, device $device), $events High/Down events logged"
if [ -n "$scrape" ]; then
    echo "metrics scraped every $scrape s: $(wc -l <"$dir/scrapes.txt" 2>/dev/null || echo 0) scrapes answered"
fi
awk -v t0="$t0" -v t1="$t1" -v s0="$s0" -v s1="$s1" -v hz="$hz" -v user="$user" -v sys="$sys" \
    -v elapsed="$elapsed" -v rss="$rss_kib" -v settle="$settle" '
    BEGIN {
        steady = (t1 - t0) / hz / (s1 - s0) * 100
        whole = (user + sys) / elapsed * 100
        printf "%-44s %10s %8s\n", "figure", "measured", "target"
        printf "%-44s %9.3f%% %8s  %s\n", sprintf("CPU, steady %.0f s after %d s of start-up", s1 - s0, settle),
            steady, "0.2%", (steady <= 0.2 ? "met" : "MISSED")
        printf "%-44s %9.3f%% %8s\n", sprintf("CPU, whole run of %.0f s (user %.2f s, sys %.2f s)", elapsed, user, sys),
            whole, ""
        printf "%-44s %7.1f MB %8s  %s\n", "peak RSS", rss * 1024 / 1e6, "15 MB", (rss * 1024 / 1e6 <= 15 ? "met" : "MISSED")
    }'
