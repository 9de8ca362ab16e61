#!/usr/bin/env bash
# --replay --json, read by a real JSON parser (jq):
#   replay-json.sh ORLAVEC
# A recording with a tone between two silences gives, line for line, the same events as the
# text log, each a JSON object with the audio time in milliseconds and the recording as the
# device; a delay of the settings file that cannot be used comes first, as a Note, and once
# on standard error.
set -euo pipefail
orlavec=${1:?usage: replay-json.sh ORLAVEC}
work=$(mktemp -d "${TMPDIR:-/tmp}/orlavec-replay-json.XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/.config"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# 2 s of silence, 3 s of a half-scale tone, 7 s of silence; a name JSON must escape.
recording="$work/a \"quoted\" \\ recording.wav"
format=(-r 44100 -c 1 -b 8 -e unsigned-integer)
sox -D -n "${format[@]}" "$work/before.wav" trim 0 2
sox -D -n "${format[@]}" "$work/tone.wav" synth 3 sine 1000 vol 0.5
sox -D -n "${format[@]}" "$work/after.wav" trim 0 7
sox -D "$work/before.wav" "$work/tone.wav" "$work/after.wav" "$recording"
cat >"$work/orlavec.ini" <<INI
[Input]
Threshold=25
DelaiHigh=100ms
DelaiDown=5x
INI

"$orlavec" --replay "$recording" --config "$work/orlavec.ini" >"$work/text" 2>"$work/text-err"
"$orlavec" --replay "$recording" --config "$work/orlavec.ini" --json >"$work/json" 2>"$work/json-err"

# Every line is one JSON object on its own.
n=0
while IFS= read -r line; do
    n=$((n + 1))
    jq -e 'type == "object"' <<<"$line" >/dev/null 2>&1 || fail "line $n is not a JSON object: $line"
done <"$work/json"

# The same lines as the text log: the audio time HH:MM:SS.mmm as milliseconds, the event.
awk -F '\t' '{
    split($1, t, "[:.]"); ms = ((t[1] * 60 + t[2]) * 60 + t[3]) * 1000 + t[4]
    event = $2
    if (event ~ /^Signal /) { sub(/^Signal /, "", event) } else { event = "Note" }
    print ms " " event
}' "$work/text" >"$work/text-events"
jq -r '"\(.time) \(.event)"' "$work/json" >"$work/json-events"
cmp -s "$work/text-events" "$work/json-events" ||
    fail "JSON events differ from the text log: $(paste -d'|' "$work/text-events" "$work/json-events")"
[ "$(cut -d' ' -f2 "$work/json-events" | paste -sd,)" = "Note,Start,High,Down,Stop" ] ||
    fail "events: $(paste -sd, "$work/json-events")"

jq -e -s --arg device "$recording" '
    all(.[]; (.time | type == "number") and .device == $device and .threshold == 25
             and (.level | type == "number"))
    and .[0].time == 0 and (.[0].text | test("DelaiDown=5x is not a delay.*using 00h00m05s000ms$"))
    and .[-1].time == 12000
    and (map(select(.event == "High"))[0].level > 25)
    and (map(select(.event == "Down"))[0].level <= 25)' "$work/json" >/dev/null ||
    fail "members: $(cat "$work/json")"

# The unusable delay is said once on standard error, as with the text log.
for err in text-err json-err; do
    [ "$(wc -l <"$work/$err")" = 1 ] && grep -q '^orlavec: .*DelaiDown=5x is not a delay' "$work/$err" ||
        fail "$err: $(cat "$work/$err")"
done

if ((failures > 0)); then
    exit 1
fi
echo "replay-json: passed"
