#!/usr/bin/env bash
# Runs the real orlavec program as users do, against the private PulseAudio server named by
# PULSE_SERVER (the "pulse" fixture), and checks what it prints, launches and returns.
#
#   headless-test.sh ORLAVEC monitor TERM|INT   headless run: Start, Down, High, then the signal
#   headless-test.sh ORLAVEC bad-input          each bad input: one error line, exit code 2
#   headless-test.sh ORLAVEC list-devices       the device list with the null sink's monitor
#   headless-test.sh ORLAVEC not-started        programs that cannot start: a log line each
#   headless-test.sh ORLAVEC json               --json: each line a JSON object, as jq reads it
#   headless-test.sh ORLAVEC unit-file UNIT     the systemd user unit, by systemd-analyze
#   headless-test.sh ORLAVEC lost-output        output that goes away or was never there;
#                                               SIGHUP
#   headless-test.sh ORLAVEC launched-fds       what a launched program finds open
#   headless-test.sh ORLAVEC hung-server        a sound server that does not answer; none
#   headless-test.sh ORLAVEC template-unit UNIT TEMPLATE
#                                               the template unit, user and system, by
#                                               systemd-analyze, against the single unit
#   headless-test.sh ORLAVEC loss-resume SCRIPT the input unplugged and plugged again on a
#                                               server of its own (SCRIPT: pulse-server or
#                                               pipewire-server): logged, and capture resumes
#   headless-test.sh ORLAVEC loss-exit SCRIPT   the same with --exit-on-loss: exit 1
#
# Every wait is bounded; whatever the test starts is stopped on exit.
set -euo pipefail

orlavec=${1:?usage: headless-test.sh ORLAVEC CASE [ARGS]}
case_name=${2:?usage: headless-test.sh ORLAVEC CASE [ARGS]}
case $case_name in
unit-file | lost-output | hung-server | template-unit | loss-*) ;;
*) : "${PULSE_SERVER:?PULSE_SERVER must name the test server}" ;;
esac

out_root=${ORLAVEC_TEST_OUTPUT:-$PWD}
work="$out_root/headless-$case_name"
[ "$case_name" != monitor ] || work+="-${3:-TERM}"
[[ $case_name != loss-* ]] || work+="-$(basename "${3:-server}")"
rm -rf "$work"
mkdir -p "$work/home"
# Keep the program away from any real configuration or desktop of the machine.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS QT_NO_GLIB

pids=()
server_script=""
cleanup() {
    if [ -n "$server_script" ]; then
        "$server_script" stop "$work/server" >/dev/null 2>&1 || true
    fi
    local pid
    for pid in "${pids[@]}"; do
        kill -9 "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# shellcheck source=../support/bounded-waits
source "$(dirname "${BASH_SOURCE[0]}")/../support/bounded-waits"

# The description PulseAudio gives the null sink's monitor: the name the device list shows.
monitor_description() {
    pactl list sources | awk '
        /^[^ \t]/ { in_block = 0 }
        /^[ \t]*Name: test\.monitor$/ { in_block = 1 }
        in_block && /^[ \t]*Description: / { sub(/^[ \t]*Description: /, ""); print; exit }'
}

# The number --list-devices gives the device with that exact name.
device_number() { # name
    "$orlavec" --list-devices | awk -F '\t' -v name="$1" '$2 == name { print $1; exit }'
}

write_config() { # file threshold action
    cat >"$1" <<EOF
[Input]
Device=-1
Threshold=$2
Record=0
DelaiHigh=00h00m00s300ms
ShellHigh=$3
ParamHigh=High "two words"
DelaiDown=00h00m30s000ms
ShellDown=$3
ParamDown=Down
EOF
}

# A half-scale 1 kHz tone, played into the null sink as a client of its own.
make_tone() { # file seconds
    sox -D -n -r 44100 -c 1 -b 16 "$1" synth "$2" sine 1000 vol 0.5
}

case_monitor() {
    local signal=${1:?TERM or INT}
    # The configured threshold is used as it stands, or replaced by --threshold. At 0 only
    # digital silence, which reads 0, is at or below it.
    local configured=0 threshold=0 override=()
    if [ "$signal" = INT ]; then
        configured=10 threshold=60
        override=(--threshold "$threshold")
    fi

    local record="$work/actions.txt"
    local action="$work/action.sh"
    cat >"$action" <<EOF
#!/usr/bin/env bash
# One line per launch: the event data of the environment, a variable that the monitor sets
# for itself alone, then the arguments.
line="\$ORLAVEC_EVENT|\$ORLAVEC_LEVEL|\$ORLAVEC_THRESHOLD|\$ORLAVEC_DEVICE|\${QT_NO_GLIB-unset}"
for arg in "\$@"; do line+="|\$arg"; done
printf '%s\n' "\$line" >>"$record"
EOF
    chmod +x "$action"
    write_config "$work/orlavec.ini" "$configured" "$action"

    local name number
    name=$(monitor_description)
    [ -n "$name" ] || { fail "the server has no test.monitor"; return; }
    number=$(device_number "$name")
    [ -n "$number" ] || { fail "--list-devices does not show '$name'"; return; }
    make_tone "$work/tone.wav" 20

    # The down delay of the file (30 s) is replaced by --down: the sink plays silence first.
    "$orlavec" --headless --config "$work/orlavec.ini" --device "$number" --down 1s \
        "${override[@]}" >"$work/stdout" 2>"$work/stderr" &
    local program=$!
    pids+=("$program")
    wait_for_line "$work/stdout" $'\tSignal Start$' 20 || fail "no Signal Start"
    wait_for_line "$work/stdout" $'\tSignal Down$' 20 || fail "no Signal Down on silence"
    paplay -d test "$work/tone.wav" &
    pids+=($!)
    wait_for_line "$work/stdout" $'\tSignal High$' 20 || fail "no Signal High on the tone"
    wait_for_line "$record" '^High\|' 20 || fail "the High action did not run"

    kill "-$signal" "$program"
    wait_exit "$program" 20
    [ "$exit_code" = 0 ] || fail "SIG$signal: exit code $exit_code, expected 0"

    # The log: exactly these lines, each the local date and time, a tab and the text.
    local texts expected
    texts=$(cut -f2- "$work/stdout" | paste -sd,)
    expected="Signal Start,Signal Down,Signal High,Signal Stop"
    [ "$texts" = "$expected" ] || fail "log texts '$texts', expected '$expected'"
    local bad
    bad=$(grep -Evc $'^[^\t]*[0-9][^\t]* [0-9]{1,2}:[0-9]{2}:[0-9]{2}[^\t]*\tSignal [A-Za-z]+$' \
        "$work/stdout" || true)
    [ "$bad" = 0 ] || fail "$bad log lines are not '<date> <time><tab><text>'"
    [ ! -s "$work/stderr" ] || fail "stderr is not empty: $(head -c 500 "$work/stderr")"

    # The actions: Down then High, each with the event data and its own parameters.
    local -a lines
    mapfile -t lines <"$record"
    [ "${#lines[@]}" = 2 ] || fail "${#lines[@]} launches, expected 2: ${lines[*]}"
    local i event level rest
    local -a events=(Down High) params=("Down" "High|two words")
    for i in 0 1; do
        IFS='|' read -r event level rest <<<"${lines[$i]:-}"
        [ "$event" = "${events[$i]}" ] || fail "launch $i: event '$event', expected ${events[$i]}"
        [ "$rest" = "$threshold|$name|unset|${params[$i]}" ] ||
            fail "launch $i: '$rest', expected '$threshold|$name|unset|${params[$i]}'"
        # Down comes from the sink's digital silence, which reads 0; High from the
        # half-scale tone, whose loudest byte is 64 from the centre: 127.5 rounds to 128.
        if [ "$event" = Down ] && [ "$level" != 0 ]; then
            fail "Down launched with level '$level', expected 0 (silence)"
        elif [ "$event" = High ] && [ "$level" != 128 ]; then
            fail "High launched with level '$level', expected 128 (the half-scale tone)"
        fi
    done
}

case_bad_input() {
    printf 'just some words\n' >"$work/text.txt"
    # A WAV cut inside its header, and one with a header but no audio format in it.
    make_tone "$work/whole.wav" 1
    head -c 20 "$work/whole.wav" >"$work/truncated.wav"
    head -c 4096 /dev/urandom >"$work/noise.bin"
    write_config "$work/orlavec.ini" 25 ""
    sed 's/^Device=.*/Device=2147483647/' "$work/orlavec.ini" >"$work/far-device.ini"

    # arguments | a text the error line must hold
    local -a table=(
        "--bogus|bogus"
        "--headless --frobnicate|frobnicate"
        "--replay $work/missing.wav|$work/missing.wav"
        "--replay $work/text.txt|$work/text.txt"
        "--replay $work/truncated.wav|$work/truncated.wav"
        "--replay $work/noise.bin|$work/noise.bin"
        "--headless --config $work/orlavec.ini --device 99|99"
        "--headless --config $work/far-device.ini|Unknown device 2147483647"
        "--headless --config $work/orlavec.ini --high 5x|5x"
        "--replay $work/whole.wav --down 1m5|1m5"
        "--headless --config $work/orlavec.ini --threshold 256|256"
        "--headless --config $work/missing.ini|$work/missing.ini"
        "--headless --config $work/orlavec.ini --metrics 65536|65536"
        "--headless --config $work/orlavec.ini --metrics localhost:9101|localhost:9101"
        "--replay $work/whole.wav --metrics 9101|--metrics"
    )
    local row args needle rc lines
    for row in "${table[@]}"; do
        args=${row%|*}
        needle=${row##*|}
        rc=0
        # shellcheck disable=SC2086 # the arguments are words separated by blanks
        timeout 30 "$orlavec" $args >"$work/stdout" 2>"$work/stderr" </dev/null || rc=$?
        lines=$(wc -l <"$work/stderr")
        if [ "$rc" != 2 ]; then
            fail "'$args': exit code $rc, expected 2"
        fi
        if [ "$lines" != 1 ] || ! grep -qF -- "$needle" "$work/stderr" ||
            ! grep -q '^orlavec: ' "$work/stderr"; then
            fail "'$args': stderr is not one 'orlavec: ' line naming '$needle': $(cat "$work/stderr")"
        fi
        [ ! -s "$work/stdout" ] || fail "'$args': printed on stdout: $(cat "$work/stdout")"
    done
}

# The configured null sink monitor as --device takes it; empty when it cannot be found.
monitor_number() {
    local name
    name=$(monitor_description)
    [ -n "$name" ] || return 0
    device_number "$name"
}

# Each program that cannot start gives, right after its event's line, the line
# "Not started: <program>: <reason>", and monitoring goes on.
case_not_started() {
    local number
    number=$(monitor_number)
    [ -n "$number" ] || { fail "--list-devices does not show the null sink's monitor"; return; }
    printf '#!/bin/sh\necho ran >"%s/ran"\n' "$work" >"$work/plain.sh" # no right to run
    chmod 644 "$work/plain.sh"
    cp "$work/plain.sh" "$work/tool.sh"
    chmod 755 "$work/tool.sh"

    # program | parameters | reason
    local -a table=(
        "$work/missing/alarm||no such file"
        "$work/plain.sh||not executable"
        "$work/tool.sh|--say \"unclosed|unmatched quote in the parameters"
    )
    local row program params reason pid texts expected i=0
    for row in "${table[@]}"; do
        IFS='|' read -r program params reason <<<"$row"
        i=$((i + 1))
        cat >"$work/orlavec-$i.ini" <<EOF
[Input]
Threshold=40
DelaiHigh=00h00m00s100ms
DelaiDown=00h00m00s100ms
ShellDown=$program
ParamDown=$params
EOF
        "$orlavec" --headless --config "$work/orlavec-$i.ini" --device "$number" \
            >"$work/stdout-$i" 2>"$work/stderr-$i" &
        pid=$!
        pids+=("$pid")
        wait_for_line "$work/stdout-$i" $'\tNot started: ' 20 || fail "$reason: no 'Not started' line"
        kill -TERM "$pid"
        wait_exit "$pid" 20
        [ "$exit_code" = 0 ] || fail "$reason: exit code $exit_code, expected 0"
        texts=$(cut -f2- "$work/stdout-$i" | paste -sd'|')
        expected="Signal Start|Signal Down|Not started: $program: $reason|Signal Stop"
        [ "$texts" = "$expected" ] || fail "log '$texts', expected '$expected'"
        [ ! -s "$work/stderr-$i" ] || fail "$reason: stderr is not empty: $(cat "$work/stderr-$i")"
    done
    [ ! -e "$work/ran" ] || fail "a program ran although it could not be started"
}

# --json: one object per line, each flushed as it comes (the lines are read while the
# monitor runs), with the event's data; a program that cannot start has its own object.
case_json() {
    local name number
    name=$(monitor_description)
    number=$(device_number "$name")
    [ -n "$number" ] || { fail "--list-devices does not show '$name'"; return; }
    # A program name that JSON must escape: quotes, a backslash, a tab and a non-ASCII letter.
    local odd=$'/no/such/"odd" \\ prog\t\u00e9'
    cat >"$work/orlavec.ini" <<EOF
[Input]
Threshold=40
DelaiHigh=00h00m00s300ms
DelaiDown=1s
ShellHigh=$odd
EOF
    make_tone "$work/tone.wav" 20
    # A zone with a half-hour offset and no summer time: the offset is written out.
    TZ=Asia/Kolkata "$orlavec" --headless --json --config "$work/orlavec.ini" --device "$number" \
        >"$work/stdout" 2>"$work/stderr" &
    local program=$!
    pids+=("$program")
    wait_for_line "$work/stdout" '"event":"Down"' 20 || fail "no Down object on silence"
    paplay -d test "$work/tone.wav" &
    pids+=($!)
    wait_for_line "$work/stdout" '"event":"NotStarted"' 20 || fail "no NotStarted object"
    kill -TERM "$program"
    wait_exit "$program" 20
    [ "$exit_code" = 0 ] || fail "exit code $exit_code, expected 0"
    [ ! -s "$work/stderr" ] || fail "stderr is not empty: $(head -c 500 "$work/stderr")"

    # Every line on its own is one JSON object.
    local line n=0
    while IFS= read -r line; do
        n=$((n + 1))
        jq -e 'type == "object"' <<<"$line" >/dev/null 2>&1 ||
            fail "line $n is not a JSON object: $line"
    done <"$work/stdout"
    local events
    events=$(jq -r .event "$work/stdout" | paste -sd,)
    [ "$events" = "Start,Down,High,NotStarted,Stop" ] ||
        fail "events '$events', expected Start,Down,High,NotStarted,Stop"
    # The same members in every object; ISO 8601 local time with milliseconds and offset.
    local iso='^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[.][0-9]{3}[+]05:30$'
    jq -e -s --arg device "$name" --arg iso "$iso" '
        all(.[]; (.time | test($iso)) and .threshold == 40 and .device == $device
                 and (.level | type == "number") and .level >= 0 and .level <= 255)
        and (map(select(.event == "Down"))[0].level <= 40)
        and (map(select(.event == "High"))[0].level > 40)
        and (map(select(.event == "Stop"))[0].level == 0)' "$work/stdout" >/dev/null ||
        fail "members: $(cat "$work/stdout")"
    jq -e -s --arg odd "$odd" 'map(select(.event == "NotStarted"))[0]
        | .program == $odd and .reason == "no such file"' "$work/stdout" >/dev/null ||
        fail "NotStarted object: $(grep NotStarted "$work/stdout")"
    # Times only go forward.
    jq -r .time "$work/stdout" | sort -c || fail "times out of order: $(jq -r .time "$work/stdout")"
}

case_list_devices() {
    local name
    name=$(monitor_description)
    [ -n "$name" ] || { fail "the server has no test.monitor"; return; }
    local rc=0
    timeout 30 "$orlavec" --list-devices >"$work/stdout" 2>"$work/stderr" || rc=$?
    [ "$rc" = 0 ] || fail "exit code $rc"
    [ "$(head -n1 "$work/stdout")" = $'-1\t[Wave mapper]' ] ||
        fail "first line '$(head -n1 "$work/stdout")', expected '-1<tab>[Wave mapper]'"
    grep -qxF -- "$(printf '%s\t%s' "$(device_number "$name")" "$name")" "$work/stdout" ||
        fail "no line for '$name'"
    # Numbered one by one from -1, as the "Device" setting counts.
    awk -F '\t' 'NF != 2 || $1 != NR - 2 { bad = 1 } END { exit bad }' "$work/stdout" ||
        fail "the lines are not numbered -1, 0, 1, ...: $(cat "$work/stdout")"
    [ ! -s "$work/stderr" ] || fail "stderr is not empty: $(cat "$work/stderr")"
}

# A command prefix that runs the command with its standard output on a pipe whose reader has
# gone, and with the default disposition of SIGPIPE whatever this shell was given. The
# command takes the prefix's process: $! of "${with_closed_pipe[@]}" cmd & is cmd's.
with_closed_pipe=(perl -e '$SIG{PIPE} = "DEFAULT"; pipe(my $r, my $w) or die; close $r;
    open(STDOUT, ">&", $w) or die; close $w; exec @ARGV or die "exec: $!"' --)

# A copy of the program with its modules in BIN, so that the window reads the settings file
# beside it.
install_copy() { # bin
    mkdir -p "$1"
    cp "$orlavec" "$1/orlavec"
    cp "$(dirname "$orlavec")"/orlavec-*.so "$1/"
}

# An action that appends the event's name to FILE.
write_recording_action() { # script file
    printf '#!/bin/sh\necho "$ORLAVEC_EVENT" >>"%s"\n' "$2" >"$1"
    chmod +x "$1"
}

case_lost_output() {
    # A looped tone as the only input, paced in real time: loud from the first buffer.
    make_tone "$work/tone.wav" 1
    export ORLAVEC_WAV_INPUT="$work/tone.wav" ORLAVEC_WAV_LOOP=1
    local record="$work/actions.txt" lost=$'orlavec: Cannot write the log: Broken pipe'
    write_recording_action "$work/action.sh" "$record"
    write_config "$work/orlavec.ini" 40 "$work/action.sh"
    local program

    # The monitor whose log nobody reads: said once, and it goes on detecting and launching.
    : >"$record"
    "${with_closed_pipe[@]}" "$orlavec" --headless --config "$work/orlavec.ini" 2>"$work/stderr" &
    program=$!
    pids+=("$program")
    wait_for_line "$record" '^High$' 20 || fail "closed pipe: the High action did not run"
    kill -0 "$program" 2>/dev/null || fail "closed pipe: the monitor is gone"
    kill -TERM "$program" 2>/dev/null || true
    wait_exit "$program" 20
    [ "$exit_code" = 0 ] || fail "closed pipe: exit code $exit_code, expected 0"
    [ "$(cat "$work/stderr")" = "$lost" ] ||
        fail "closed pipe: stderr '$(head -c 500 "$work/stderr")', expected '$lost'"

    # The window, whose log lines go to standard output too.
    install_copy "$work/bin"
    sed 's/^Record=0/Record=1/' "$work/orlavec.ini" >"$work/bin/orlavec.ini"
    : >"$record"
    "${with_closed_pipe[@]}" "$work/bin/orlavec" 2>"$work/window.stderr" &
    program=$!
    pids+=("$program")
    wait_for_line "$record" '^High$' 30 || fail "window, closed pipe: the High action did not run"
    kill -0 "$program" 2>/dev/null || fail "window, closed pipe: the program is gone"
    [ "$(grep -cxF -- "$lost" "$work/window.stderr")" = 1 ] ||
        fail "window, closed pipe: stderr does not say once '$lost': $(head -c 500 "$work/window.stderr")"
    kill -TERM "$program" 2>/dev/null || true
    wait_exit "$program" 20

    # Started with its standard streams closed: they are /dev/null, not a descriptor the
    # program opened afterwards.
    : >"$record"
    "$orlavec" --headless --config "$work/orlavec.ini" <&- >&- 2>&- &
    program=$!
    pids+=("$program")
    wait_for_line "$record" '^High$' 20 || fail "closed streams: the High action did not run"
    local fd target
    for fd in 0 1 2; do
        target=$(readlink "/proc/$program/fd/$fd" || true)
        [ "$target" = /dev/null ] || fail "closed streams: descriptor $fd is '$target'"
    done
    kill -TERM "$program" 2>/dev/null || true
    wait_exit "$program" 20
    [ "$exit_code" = 0 ] || fail "closed streams: exit code $exit_code, expected 0"

    # SIGHUP (the terminal closed) stops the monitor as SIGTERM does.
    "$orlavec" --headless --config "$work/orlavec.ini" >"$work/stdout" 2>"$work/stderr" &
    program=$!
    pids+=("$program")
    wait_for_line "$work/stdout" $'\tSignal High$' 20 || fail "SIGHUP: no Signal High"
    kill -HUP "$program" 2>/dev/null || true
    wait_exit "$program" 20
    [ "$exit_code" = 0 ] || fail "SIGHUP: exit code $exit_code, expected 0"
    [ "$(tail -n1 "$work/stdout" | cut -f2)" = "Signal Stop" ] ||
        fail "SIGHUP: the last line is '$(tail -n1 "$work/stdout")', not Signal Stop"
    [ ! -s "$work/stderr" ] || fail "SIGHUP: stderr is not empty: $(head -c 500 "$work/stderr")"
}

# A program launched by an event finds open only its standard streams, whatever the program
# holds: the signal socket, the recording, the sound server's connection, the window's.
case_launched_fds() {
    make_tone "$work/tone.wav" 1
    # The sound server's null sink is silent, which reads 0: a tone is played into it.
    make_tone "$work/sink-tone.wav" 40
    install_copy "$work/bin"
    # The High action lists its own descriptors into LISTING; threshold 0: any sound fires.
    local listing="$work/fds.txt"
    cat >"$work/orlavec.ini" <<EOF
[Input]
Device=-1
Threshold=0
Record=1
DelaiHigh=00h00m00s100ms
ShellHigh=/bin/sh
ParamHigh=-c 'ls -l /proc/self/fd >"\$0.part" && mv "\$0.part" "\$0"' $listing
DelaiDown=00h00m30s000ms
EOF
    cp "$work/orlavec.ini" "$work/bin/orlavec.ini"

    # The program starts with its standard streams only, as from a terminal or a service:
    # what the test's runner holds open is none of its doing.
    local -a streams_only=(perl -e 'use POSIX (); POSIX::close($_) for 3 .. 4095;
        exec @ARGV or die "exec: $!"' --)
    # The metrics server's sockets and its thread's descriptors stay with the monitor too.
    local port
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    # name | input: wav, pulse or none | command
    local -a table=(
        "monitor, recording|wav|$orlavec --headless --config $work/orlavec.ini"
        "monitor serving metrics|wav|$orlavec --headless --config $work/orlavec.ini --metrics $port"
        "monitor, sound server|pulse|$orlavec --headless --config $work/orlavec.ini"
        "replay|none|$orlavec --replay $work/tone.wav --launch --config $work/orlavec.ini"
        "window, recording|wav|$work/bin/orlavec"
    )
    local row name input command program extra player
    for row in "${table[@]}"; do
        IFS='|' read -r name input command <<<"$row"
        rm -f "$listing"
        player=
        if [ "$input" = wav ]; then
            export ORLAVEC_WAV_INPUT="$work/tone.wav" ORLAVEC_WAV_LOOP=1
        else
            unset ORLAVEC_WAV_INPUT ORLAVEC_WAV_LOOP
        fi
        if [ "$input" = pulse ]; then
            paplay -d test "$work/sink-tone.wav" &
            player=$!
            pids+=("$player")
        fi
        # shellcheck disable=SC2086 # the command is words separated by blanks
        "${streams_only[@]}" $command >"$work/stdout" 2>"$work/stderr" </dev/null &
        program=$!
        pids+=("$program")
        if ! wait_for_line "$listing" ' -> ' 30; then
            fail "$name: the High action did not list its descriptors"
        else
            # Every descriptor but 0, 1, 2 and the one ls reads the listing through.
            extra=$(awk '$(NF-1) == "->" && $(NF-2) !~ /^[012]$/ && $NF !~ "^/proc/[0-9]+/fd$" {
                             printf "%s -> %s; ", $(NF-2), $NF }' "$listing")
            [ -z "$extra" ] || fail "$name: the launched program inherited $extra"
        fi
        kill -TERM "$program" 2>/dev/null || true
        wait_exit "$program" 20
        [ -z "$player" ] || kill "$player" 2>/dev/null || true
    done
}

# A sound server that exists but does not answer (stopped with SIGSTOP): every mode says so
# within a bounded time, and none falls back to ALSA, whose pulse plugin waits for the same
# server without limit and whose "null" device reads as full scale. Without any server,
# ALSA is used but "null" is never offered.
case_hung_server() {
    local rc
    rc=0
    PULSE_SERVER="unix:$work/no-server.sock" timeout 60 "$orlavec" --list-devices \
        >"$work/stdout" 2>"$work/stderr" || rc=$?
    [ "$rc" = 0 ] || fail "no server: --list-devices exit code $rc: $(cat "$work/stderr")"
    ! cut -f2 "$work/stdout" | grep -qx null || fail "no server: ALSA's null device is offered"

    # Globals: the exit trap stops the server after this function has returned.
    server_script="$(dirname "${BASH_SOURCE[0]}")/../support/pulse-server"
    # A socket path must stay short.
    server_dir=$(mktemp -d /tmp/orlavec-hung-XXXXXX)
    server_pid=
    stop_server() {
        [ -z "$server_pid" ] || kill -CONT "$server_pid" 2>/dev/null || true
        "$server_script" stop "$server_dir" >/dev/null 2>&1 || true
        rm -rf "$server_dir"
    }
    trap 'stop_server; cleanup' EXIT
    "$server_script" start "$server_dir" >/dev/null
    server_pid=$(cat "$server_dir/run/pulse/pid")
    kill -STOP "$server_pid"
    export PULSE_SERVER="unix:$server_dir/pulse.sock"
    local said='orlavec: The sound server does not answer; is it stopped or hung?'
    write_config "$work/orlavec.ini" 0 ""

    # name | command | exit code
    local -a table=(
        "--list-devices|$orlavec --list-devices|1"
        "--headless|$orlavec --headless --config $work/orlavec.ini|1"
    )
    local row name command code
    for row in "${table[@]}"; do
        IFS='|' read -r name command code <<<"$row"
        rc=0
        # shellcheck disable=SC2086 # the command is words separated by blanks
        timeout 60 $command >"$work/stdout" 2>"$work/stderr" </dev/null || rc=$?
        [ "$rc" = "$code" ] || fail "$name: exit code $rc, expected $code"
        [ "$(cat "$work/stderr")" = "$said" ] ||
            fail "$name: stderr '$(head -c 500 "$work/stderr")', expected '$said'"
        [ ! -s "$work/stdout" ] || fail "$name: printed $(head -c 500 "$work/stdout")"
    done

    # The window says so too, and shows it (its box waits for the user meanwhile).
    install_copy "$work/bin"
    cp "$work/orlavec.ini" "$work/bin/orlavec.ini"
    "$work/bin/orlavec" >"$work/stdout" 2>"$work/stderr" </dev/null &
    local program=$!
    pids+=("$program")
    wait_for_line "$work/stderr" "^${said//\?/\\?}\$" 60 || fail "window: it does not say '$said'"
    kill -0 "$program" 2>/dev/null || fail "window: it ended instead of showing the message"
    [ ! -s "$work/stdout" ] || fail "window: logged $(head -c 500 "$work/stdout")"
}

# systemd-analyze checks the unit as the user's manager would load it, the program at the
# place ExecStart names included. Exit code 77 (skipped) where systemd is not installed.
case_unit_file() {
    local unit=${1:?the unit file}
    if ! command -v systemd-analyze >/dev/null; then
        echo "systemd-analyze is not installed: skipped"
        exit 77
    fi
    mkdir -p "$work/run" "$HOME/.local/bin"
    chmod 700 "$work/run"
    ln -s "$orlavec" "$HOME/.local/bin/orlavec"
    XDG_RUNTIME_DIR="$work/run" systemd-analyze verify --user "$unit" >"$work/verify.txt" 2>&1 ||
        fail "systemd-analyze verify: $(cat "$work/verify.txt")"
    [ ! -s "$work/verify.txt" ] || fail "systemd-analyze warns: $(cat "$work/verify.txt")"
    # Started as the unit starts it, the program must be the one that was built.
    local exec
    exec=$(sed -n 's/^ExecStart=//p' "$unit")
    exec=${exec//%h/$HOME}
    # shellcheck disable=SC2086 # the command line of the unit, split into words
    set -- $exec
    [ "$(readlink -f "$1")" = "$(readlink -f "$orlavec")" ] ||
        fail "ExecStart names '$1', not the installed program"
    [ "${*:2}" = "--headless" ] || fail "ExecStart runs '${*:2}', expected --headless"
}

# The template unit, checked by systemd-analyze as a user unit and as the README's system
# unit (its drop-in included), and against the single unit: the same restart and stop
# behaviour, the same program, each instance with its own settings file and options.
case_template_unit() {
    local unit=${1:?the single unit} template=${2:?the template unit}
    if ! command -v systemd-analyze >/dev/null; then
        echo "systemd-analyze is not installed: skipped"
        exit 77
    fi
    mkdir -p "$work/run" "$HOME/.local/bin" "$work/system/orlavec@.service.d"
    chmod 700 "$work/run"
    ln -s "$orlavec" "$HOME/.local/bin/orlavec"
    ln -s "$template" "$work/orlavec@studio-a.service"
    XDG_RUNTIME_DIR="$work/run" systemd-analyze verify --user "$work/orlavec@studio-a.service" \
        >"$work/verify.txt" 2>&1 || fail "systemd-analyze verify --user: $(cat "$work/verify.txt")"
    [ ! -s "$work/verify.txt" ] || fail "systemd-analyze warns: $(cat "$work/verify.txt")"
    cp "$template" "$work/system/"
    # shellcheck disable=SC2016 # $ORLAVEC_OPTIONS is for systemd to expand
    printf '[Service]\nUser=%s\nExecStart=\nExecStart=%s %s\n' "$(id -un)" "$orlavec" \
        '--headless --config %E/orlavec/%i.ini $ORLAVEC_OPTIONS' \
        >"$work/system/orlavec@.service.d/override.conf"
    SYSTEMD_UNIT_PATH="$work/system:" systemd-analyze verify --system orlavec@studio-a.service \
        >"$work/verify-system.txt" 2>&1 ||
        fail "systemd-analyze verify --system: $(cat "$work/verify-system.txt")"
    [ ! -s "$work/verify-system.txt" ] ||
        fail "systemd-analyze warns: $(cat "$work/verify-system.txt")"

    local key mine theirs
    for key in After StartLimitIntervalSec StartLimitBurst Type Restart RestartSec \
        RestartPreventExitStatus KillSignal KillMode WantedBy; do
        mine=$(grep "^$key=" "$template" || true)
        theirs=$(grep "^$key=" "$unit" || true)
        if [ -z "$mine" ] || [ "$mine" != "$theirs" ]; then
            fail "$key: '$mine', where the single unit has '$theirs'"
        fi
    done
    local exec
    exec=$(sed -n 's/^ExecStart=//p' "$template")
    # shellcheck disable=SC2016 # the line as systemd reads it
    [ "$exec" = '%h/.local/bin/orlavec --headless --config %E/orlavec/%i.ini $ORLAVEC_OPTIONS' ] ||
        fail "ExecStart runs '$exec'"
    grep -qx 'EnvironmentFile=-%E/orlavec/%i.env' "$template" ||
        fail "no optional EnvironmentFile=-%E/orlavec/%i.env"
    grep -qx 'Environment=ORLAVEC_OPTIONS=' "$template" ||
        fail "ORLAVEC_OPTIONS has no empty default"
}

# The input (a null sink's monitor, by its stable name) unplugged and plugged again under a
# running monitor, on a server of the test's own.
case_loss() { # exit|resume script
    local mode=$1
    server_script=${2:?the server script}
    "$server_script" start "$work/server" >/dev/null || { fail "the server did not start"; return; }
    PULSE_SERVER=$(cat "$work/server/server")
    export PULSE_SERVER
    pactl load-module module-null-sink sink_name=desk rate=44100 channels=1 \
        sink_properties=device.description=Studio-Desk-Microphone-Input-Channel-Left >/dev/null
    local description
    description=$(pactl list sources | awk '
        /^[^ \t]/ { in_block = 0 }
        /^[ \t]*Name: desk\.monitor$/ { in_block = 1 }
        in_block && /^[ \t]*Description: / { sub(/^[ \t]*Description: /, ""); print; exit }')
    [ -n "$description" ] || { fail "no desk.monitor"; return; }
    # Longer than the 32 bytes of the old device record: shown whole everywhere.
    "$orlavec" --list-devices | cut -f2- | grep -qxF "$description" ||
        { fail "--list-devices does not show '$description' whole"; return; }
    local record="$work/devices.txt"
    cat >"$work/action.sh" <<EOF
#!/usr/bin/env bash
printf '%s\n' "\$ORLAVEC_DEVICE" >>"$record"
EOF
    chmod +x "$work/action.sh"
    write_config "$work/orlavec.ini" 25 "$work/action.sh"
    local extra=()
    [ "$mode" = resume ] || extra=(--exit-on-loss)
    "$orlavec" --headless --config "$work/orlavec.ini" --device desk.monitor --down 500ms \
        "${extra[@]}" >"$work/stdout" 2>"$work/stderr" &
    local program=$!
    pids+=("$program")
    wait_for_line "$work/stdout" $'\tSignal Down$' 20 || { fail "no Signal Down"; return; }
    pactl unload-module module-null-sink
    if [ "$mode" = exit ]; then
        wait_exit "$program" 20
        [ "$exit_code" = 1 ] || fail "exit code $exit_code, expected 1"
        grep -q '^orlavec: The input was lost; monitoring stopped\.$' "$work/stderr" ||
            fail "stderr does not say the input was lost: $(cat "$work/stderr")"
        [ "$(tail -n1 "$work/stdout" | cut -f2-)" = "Signal Stop" ] ||
            fail "the log does not end with Signal Stop: $(cat "$work/stdout")"
        return
    fi
    wait_for_line "$work/stdout" $'\tInput lost: '"$description"'$' 20 ||
        fail "no 'Input lost: $description' line"
    kill -0 "$program" 2>/dev/null || { fail "the monitor ended on the loss"; return; }
    pactl load-module module-null-sink sink_name=desk rate=44100 channels=1 \
        sink_properties=device.description=Studio-Desk-Microphone-Input-Channel-Left >/dev/null
    # Resumed, and detecting again: a second Signal Down.
    local i
    for ((i = 0; i < 400; i++)); do
        [ "$(grep -c $'\tSignal Down$' "$work/stdout")" -ge 2 ] && break
        sleep 0.1
    done
    kill -TERM "$program"
    wait_exit "$program" 20
    [ "$exit_code" = 0 ] || fail "SIGTERM: exit code $exit_code, expected 0"
    local texts expected
    texts=$(cut -f2- "$work/stdout" | paste -sd,)
    expected="Signal Start,Signal Down,Signal Stop,Input lost: $description,Signal Start,Signal Down,Signal Stop"
    [ "$texts" = "$expected" ] || fail "log texts '$texts', expected '$expected'"
    wait_for_line "$record" "^$description\$" 20 ||
        fail "the launched program's ORLAVEC_DEVICE is not '$description': $(cat "$record")"
    [ ! -s "$work/stderr" ] || fail "stderr is not empty: $(head -c 500 "$work/stderr")"
}

case $case_name in
unit-file) case_unit_file "${3:?the unit file}" ;;
template-unit) case_template_unit "${3:?the single unit}" "${4:?the template unit}" ;;
loss-resume) case_loss resume "${3:?the server script}" ;;
loss-exit) case_loss exit "${3:?the server script}" ;;
monitor) case_monitor "${3:-TERM}" ;;
bad-input) case_bad_input ;;
list-devices) case_list_devices ;;
lost-output) case_lost_output ;;
launched-fds) case_launched_fds ;;
hung-server) case_hung_server ;;
not-started) case_not_started ;;
json) case_json ;;
*)
    echo "headless-test.sh: unknown case $case_name" >&2
    exit 2
    ;;
esac

if ((failures > 0)); then
    echo "$case_name: $failures failure(s); files in $work" >&2
    exit 1
fi
echo "$case_name: passed"
