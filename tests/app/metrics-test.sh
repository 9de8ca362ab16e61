#!/usr/bin/env bash
# The headless monitor's metrics as Prometheus uses them, with the real programs: orlavec
# capturing from the private PulseAudio server named by PULSE_SERVER (the "pulse" fixture),
# a real Prometheus server, and promtool.
#
#   metrics-test.sh ORLAVEC prometheus      two monitors on two inputs, scraped by Prometheus
#   metrics-test.sh ORLAVEC bad-requests    requests no scraper sends; capture goes on
#   metrics-test.sh ORLAVEC promtool        the example configuration and alert rules
#
# Only the loopback is used. Every wait is bounded; whatever the test starts is stopped on
# exit, by process id.
set -euo pipefail

orlavec=${1:?usage: metrics-test.sh ORLAVEC CASE}
case_name=${2:?usage: metrics-test.sh ORLAVEC CASE}
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
probe=(python3 "$here/metrics-probe.py")
[ "$case_name" = promtool ] || : "${PULSE_SERVER:?PULSE_SERVER must name the test server}"

out_root=${ORLAVEC_TEST_OUTPUT:-$PWD}
work="$out_root/metrics-$case_name"
rm -rf "$work"
mkdir -p "$work/home"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
# Queries to Prometheus go straight to the loopback.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY

pids=()
modules=()
cleanup() {
    local pid module
    for pid in "${pids[@]}"; do
        kill -9 "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    # The actions' own children: each wrote its process id.
    local file
    for file in "$work"/action-*.pid; do
        [ -e "$file" ] || continue
        while read -r pid; do
            kill -9 "$pid" 2>/dev/null || true
        done <"$file"
    done
    for module in "${modules[@]}"; do
        pactl unload-module "$module" 2>/dev/null || true
    done
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# shellcheck source=../support/bounded-waits
source "$here/../support/bounded-waits"

# The number --list-devices gives a sink's monitor, a tab, and its name there (the
# description PulseAudio gives it).
device_of_sink() { # sink
    local name
    name=$(pactl list sources | awk -v want="$1.monitor" '
        /^[^ \t]/ { in_block = 0 }
        /^[ \t]*Name: / { in_block = ($2 == want) }
        in_block && /^[ \t]*Description: / { sub(/^[ \t]*Description: /, ""); print; exit }')
    [ -n "$name" ] || return 1
    "$orlavec" --list-devices | awk -F '\t' -v name="$name" '$2 == name { print; found = 1; exit }
        END { exit !found }'
}

write_config() { # file action
    cat >"$1" <<EOF
[Input]
Device=-1
Threshold=40
DelaiHigh=00h00m00s300ms
ShellHigh=$2
DelaiDown=00h00m01s000ms
EOF
}

# A monitor of one input with its metrics on PORT; its output in NAME.stdout/.stderr.
declare -A monitor_pid
start_monitor() { # name device port
    "$orlavec" --headless --config "$work/$1.ini" --device "$2" --metrics "127.0.0.1:$3" \
        >>"$work/$1.stdout" 2>>"$work/$1.stderr" &
    pids+=($!)
    monitor_pid[$1]=$!
}

scrape_value() { # port series: its value in one scrape, empty when absent
    "${probe[@]}" scrape "$1" 2>/dev/null | awk -v s="$2" 'index($0, s " ") == 1 { print substr($0, length(s) + 2) }'
}

# Waits until the query gives exactly the lines expected, "<label value> <value>" each,
# separated by ";", in any order.
wait_query() { # expr label expected seconds
    local deadline=$((SECONDS + $4)) got="" expected
    expected=$(tr ';' '\n' <<<"$3" | LC_ALL=C sort | paste -sd ';')
    while ((SECONDS < deadline)); do
        got=$("${probe[@]}" query "$prometheus_url" "$1" "$2" 2>/dev/null |
            LC_ALL=C sort | paste -sd ';') || got=""
        [ "$got" != "$expected" ] || return 0
        sleep 0.2
    done
    fail "'$1' by $2 is '$got' after $4 s, expected '$expected'"
    return 1
}

# A half-scale 1 kHz tone of SECONDS, played into SINK as a client of its own.
play_tone() { # sink seconds
    sox -D -n -r 44100 -c 1 -b 16 "$work/tone.wav" synth "$2" sine 1000 vol 0.5
    paplay -d "$1" "$work/tone.wav" &
    pids+=($!)
}

case_prometheus() {
    # A second input: another null sink, kept running by a silent stream as the first is.
    local module
    module=$(pactl load-module module-null-sink sink_name=orlavec_b rate=44100 channels=1 \
        sink_properties=device.description=Orlavec-B)
    modules+=("$module")
    pacat --playback -d orlavec_b --format=s16le --rate=44100 --channels=1 --latency-msec=200 \
        </dev/zero >/dev/null 2>&1 &
    pids+=($!)

    local device_a device_b name_a name_b
    IFS=$'\t' read -r device_a name_a < <(device_of_sink test) ||
        { fail "no device for the sink 'test'"; return; }
    IFS=$'\t' read -r device_b name_b < <(device_of_sink orlavec_b) ||
        { fail "no device for the sink 'orlavec_b'"; return; }
    local -a ports
    mapfile -t ports < <("${probe[@]}" free-ports 3)
    local port_a=${ports[0]} port_b=${ports[1]} port_p=${ports[2]}
    local a="127.0.0.1:$port_a" b="127.0.0.1:$port_b"

    # Monitor a's High action outlives it, as a recorder would: its port must not go with it.
    cat >"$work/action.sh" <<EOF
#!/usr/bin/env bash
echo \$\$ >>"$work/action-\$ORLAVEC_EVENT.pid"
exec sleep 120
EOF
    chmod +x "$work/action.sh"
    write_config "$work/a.ini" "$work/action.sh"
    write_config "$work/b.ini" ""
    start_monitor a "$device_a" "$port_a"
    start_monitor b "$device_b" "$port_b"

    cat >"$work/prometheus.yml" <<EOF
global:
  scrape_interval: 1s
  scrape_timeout: 1s
  evaluation_interval: 1s
rule_files:
  - $source_dir/packaging/prometheus/orlavec-alerts.yml
scrape_configs:
  - job_name: orlavec
    static_configs:
      - targets: ['$a', '$b']
EOF
    prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/tsdb" \
        --web.listen-address="127.0.0.1:$port_p" --log.level=warn >"$work/prometheus.log" 2>&1 &
    pids+=($!)
    prometheus_url="http://127.0.0.1:$port_p"

    local start
    start=$(date +%s)
    # Silence on both inputs: Signal Down on each.
    wait_query 'up{job="orlavec"}' instance "$a 1;$b 1" 30 || return
    wait_query orlavec_input_up instance "$a 1;$b 1" 20
    # The input label names each device as --list-devices does.
    wait_query orlavec_input_up input "$name_a 1;$name_b 1" 10
    wait_query orlavec_state instance "$a 2;$b 2" 20 || return
    wait_query orlavec_threshold instance "$a 40;$b 40" 10
    wait_query 'count by (instance) (orlavec_build_info)' instance "$a 1;$b 1" 10

    # A tone into each input in turn: that monitor goes to Signal High, the other stays down,
    # and both are down again once the tone has ended.
    play_tone test 3
    wait_query orlavec_state instance "$a 1;$b 2" 20
    wait_query orlavec_state instance "$a 2;$b 2" 20
    play_tone orlavec_b 3
    wait_query orlavec_state instance "$a 2;$b 1" 20
    wait_query orlavec_state instance "$a 2;$b 2" 20
    wait_query 'orlavec_events_total{event="high"}' instance "$a 1;$b 1" 10
    wait_query 'orlavec_events_total{event="down"}' instance "$a 2;$b 2" 10
    wait_query 'orlavec_buffers_total > bool 50' instance "$a 1;$b 1" 10
    # Both events have a time, taken during this test; the last Down came after the High.
    wait_query 'count by (instance) (orlavec_last_event_timestamp_seconds)' instance \
        "$a 2;$b 2" 10
    wait_query "min by (instance) (orlavec_last_event_timestamp_seconds > bool $start)" \
        instance "$a 1;$b 1" 10
    wait_query 'orlavec_last_event_timestamp_seconds{event="down"} > bool ignoring(event)
                orlavec_last_event_timestamp_seconds{event="high"}' instance "$a 1;$b 1" 10
    # The example alert rules were loaded by the real server.
    local rules
    rules=$(python3 -c 'import json, sys, urllib.request
groups = json.load(urllib.request.urlopen(sys.argv[1] + "/api/v1/rules", timeout=10))["data"]["groups"]
print(" ".join(sorted(r["name"] for g in groups for r in g["rules"])))' "$prometheus_url")
    [ "$rules" = "OrlavecDeadAir OrlavecInputLost OrlavecMonitorDown" ] ||
        fail "Prometheus loaded the rules '$rules'"
    # What a scrape gives passes Prometheus's own lint.
    "${probe[@]}" scrape "$port_a" >"$work/a.metrics"
    promtool check metrics <"$work/a.metrics" >"$work/lint.txt" 2>&1 ||
        fail "promtool check metrics: $(cat "$work/lint.txt")"

    # Stopped, each monitor ends as without metrics; a's action still runs, holding nothing
    # of its port: a new monitor serves there at once.
    local name
    for name in a b; do
        kill -TERM "${monitor_pid[$name]}"
        wait_exit "${monitor_pid[$name]}" 20
        [ "$exit_code" = 0 ] || fail "monitor $name: exit code $exit_code after SIGTERM"
        local texts
        texts=$(cut -f2- "$work/$name.stdout" | paste -sd,)
        [ "$texts" = "Signal Start,Signal Down,Signal High,Signal Down,Signal Stop" ] ||
            fail "monitor $name logged '$texts'"
        [ ! -s "$work/$name.stderr" ] || fail "monitor $name: stderr $(cat "$work/$name.stderr")"
    done
    if ! kill -0 "$(cat "$work/action-High.pid" 2>/dev/null)" 2>/dev/null; then
        fail "the High action of monitor a is not running"
    fi
    : >"$work/a.stdout"
    start_monitor a "$device_a" "$port_a"
    wait_for_line "$work/a.stdout" $'\tSignal Start$' 20 ||
        fail "monitor a does not start again: $(cat "$work/a.stderr")"
    local deadline=$((SECONDS + 10))
    until [ "$(scrape_value "$port_a" "orlavec_input_up{input=\"$name_a\"}")" = 1 ]; do
        ((SECONDS < deadline)) || { fail "monitor a, started again, serves no metrics"; break; }
        sleep 0.1
    done
}

case_bad_requests() {
    local device name port
    IFS=$'\t' read -r device name < <(device_of_sink test) ||
        { fail "no device for the sink 'test'"; return; }
    port=$("${probe[@]}" free-ports 1)
    write_config "$work/m.ini" ""
    start_monitor m "$device" "$port"
    wait_for_line "$work/m.stdout" $'\tSignal Start$' 20 || { fail "no Signal Start"; return; }

    local series before after later
    series="orlavec_buffers_total{input=\"$name\"}"
    before=$(scrape_value "$port" "$series")
    [ -n "$before" ] || { fail "no $series in a scrape"; return; }
    "${probe[@]}" bad-requests "$port" || fail "bad requests were not answered or closed cleanly"
    after=$(scrape_value "$port" "$series")
    # Capture went on through all of it, and still goes on.
    if [ -z "$after" ] || ((after <= before)); then
        fail "$series went from $before to '$after' during the bad requests"
    fi
    local deadline=$((SECONDS + 10))
    until later=$(scrape_value "$port" "$series") && [ -n "$later" ] && ((later > after)); do
        ((SECONDS < deadline)) || { fail "$series stays at $after"; break; }
        sleep 0.2
    done

    # A second monitor cannot have the same port: it says so and exits 1, so that systemd
    # tries again once the first has gone.
    local rc=0
    timeout 30 "$orlavec" --headless --config "$work/m.ini" --device "$device" \
        --metrics "$port" >"$work/second.stdout" 2>"$work/second.stderr" || rc=$?
    [ "$rc" = 1 ] || fail "a second monitor on port $port: exit code $rc, expected 1"
    grep -qx "orlavec: Cannot serve metrics at 127.0.0.1:$port: Address already in use" \
        "$work/second.stderr" || fail "a second monitor says: $(cat "$work/second.stderr")"
    [ ! -s "$work/second.stdout" ] || fail "a second monitor logged: $(cat "$work/second.stdout")"

    kill -TERM "${monitor_pid[m]}"
    wait_exit "${monitor_pid[m]}" 20
    [ "$exit_code" = 0 ] || fail "exit code $exit_code after SIGTERM"
    [ ! -s "$work/m.stderr" ] || fail "stderr is not empty: $(cat "$work/m.stderr")"
    local bad
    bad=$(cut -f2- "$work/m.stdout" | grep -cvx 'Signal \(Start\|Stop\|High\|Down\)' || true)
    [ "$bad" = 0 ] || fail "the log has other lines: $(cat "$work/m.stdout")"
}

case_promtool() {
    local dir="$source_dir/packaging/prometheus"
    # promtool resolves rule files relative to the configuration, as Prometheus does.
    promtool check config "$dir/prometheus.yml" >"$work/config.txt" 2>&1 ||
        fail "promtool check config: $(cat "$work/config.txt")"
    promtool check rules "$dir/orlavec-alerts.yml" >"$work/rules.txt" 2>&1 ||
        fail "promtool check rules: $(cat "$work/rules.txt")"
    grep -q 'SUCCESS: 3 rules found' "$work/rules.txt" ||
        fail "promtool found other rules: $(cat "$work/rules.txt")"
    # The alerts fire when they should, and only then.
    promtool test rules "$here/data/orlavec-alerts-test.yml" >"$work/test.txt" 2>&1 ||
        fail "promtool test rules: $(cat "$work/test.txt")"
}

case $case_name in
prometheus) case_prometheus ;;
bad-requests) case_bad_requests ;;
promtool) case_promtool ;;
*)
    echo "metrics-test.sh: unknown case $case_name" >&2
    exit 2
    ;;
esac

if ((failures > 0)); then
    echo "$case_name: $failures failure(s); files in $work" >&2
    exit 1
fi
echo "$case_name: passed"
