#!/usr/bin/env bash
# A recording reaches --replay whole, whichever way it is given: a path, a pipe read through
# /dev/stdin, "-" (standard input) from a pipe or a file, a FIFO. Nothing of its start may
# be lost to a second opening. Names that are not UTF-8 reach it too.
#   replay-input.sh ORLAVEC RECORDING
# RECORDING is 8-bit mono at 44,100 Hz, the capture format; a 16-bit 48,000 Hz copy made
# here goes through the converter too.
set -euo pipefail
orlavec=$1
recording=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/empty.ini"
replay() { # file [arguments...]
    local file=$1
    shift
    "$orlavec" --replay "$file" --config "$work/empty.ini" --threshold 25 "$@"
}

status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}

sox -D "$recording" -b 16 -r 48000 "$work/converted.wav"
mkfifo "$work/fifo"
for file in "$recording" "$work/converted.wav"; do
    expected=$(replay "$file")
    [ "$(printf '%s\n' "$expected" | tail -n1)" = $'00:00:02.000\tSignal Stop' ] ||
        fail "$file: the timeline does not end at 2 s: $expected"
    # how | output
    rows=(
        "pipe to /dev/stdin|$(cat "$file" | replay /dev/stdin)"
        "pipe to -|$(cat "$file" | replay -)"
        "file to -|$(replay - <"$file")"
        "FIFO|$(cat "$file" >"$work/fifo" & replay "$work/fifo")"
    )
    for row in "${rows[@]}"; do
        how=${row%%|*}
        got=${row#*|}
        [ "$got" = "$expected" ] || fail "$file, $how: '$got', expected '$expected'"
    done
done
# Standard input that starts further into its file than the recording does: a recording long
# enough to be converted in segments (each segment reads the file again) comes out whole too.
sox -D "$work/converted.wav" "$work/long.wav" repeat 2
{
    printf 'seven!!'
    cat "$work/long.wav"
} >"$work/prefixed"
expected=$(replay "$work/long.wav")
got=$( (
    dd bs=7 count=1 of=/dev/null status=none
    replay -
) <"$work/prefixed")
[ "$(printf '%s\n' "$expected" | tail -n1)" = $'00:00:06.000\tSignal Stop' ] ||
    fail "the long recording's timeline does not end at 6 s: $expected"
[ "$got" = "$expected" ] || fail "long recording after other bytes: '$got', expected '$expected'"
# Standard input that stands on the second of two recordings in the capture format, one after
# the other in a file: the second one is replayed, not the first.
sox -D -n -r 44100 -c 1 -b 8 -e unsigned-integer "$work/first.wav" trim 0 1
cat "$work/first.wav" "$recording" >"$work/both"
got=$( (
    dd bs="$(stat -c %s "$work/first.wav")" count=1 of=/dev/null status=none
    replay -
) <"$work/both")
[ "$got" = "$(replay "$recording")" ] || fail "the second of two recordings: '$got'"
# File names are bytes, not always UTF-8: a recording and a settings file named in Latin-1.
latin1=$'caf\xe9'
cp "$recording" "$work/$latin1.wav"
printf '[Input]\nThreshold=255\n' >"$work/$latin1.ini"
got=$("$orlavec" --replay "$work/$latin1.wav" --config "$work/$latin1.ini" 2>&1) || true
expected=$'00:00:00.000\tSignal Start\n00:00:02.000\tSignal Stop'
[ "$got" = "$expected" ] || fail "names in Latin-1: '$got', expected '$expected'"
exit $status
