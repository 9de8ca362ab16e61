#!/usr/bin/env bash
# The executable alone, without the converter's module beside it: a recording in the capture
# format still replays, and one that needs converting fails as an installation fault (exit 1,
# naming the module), not as a bad recording.
#   replay-converter.sh ORLAVEC RECORDING       (RECORDING in the capture format)
set -euo pipefail
orlavec=$1
recording=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$orlavec" "$work/orlavec"
: >"$work/empty.ini"
sox -D "$recording" -b 16 -r 48000 "$work/converted.wav"

status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}

"$work/orlavec" --replay "$recording" --config "$work/empty.ini" >"$work/out.txt" ||
    fail "the capture format needs no converter, yet the replay failed"
tail -n1 "$work/out.txt" | grep -q $'\tSignal Stop$' || fail "no end of the replay: $(cat "$work/out.txt")"

code=0
"$work/orlavec" --replay "$work/converted.wav" --config "$work/empty.ini" \
    >"$work/out.txt" 2>"$work/err.txt" || code=$?
[ "$code" = 1 ] || fail "exit $code without the converter, not 1"
grep -q "orlavec-convert.so" "$work/err.txt" || fail "the message does not name the module: $(cat "$work/err.txt")"
[ ! -s "$work/out.txt" ] || fail "events logged without a converter: $(cat "$work/out.txt")"

# With the module beside it again, the same recording replays.
cp "$(dirname "$orlavec")/orlavec-convert.so" "$work/"
"$work/orlavec" --replay "$work/converted.wav" --config "$work/empty.ini" >"$work/out.txt" ||
    fail "the replay failed with the converter beside the executable"
tail -n1 "$work/out.txt" | grep -q $'\tSignal Stop$' || fail "no end of the converted replay"
exit $status
