#!/usr/bin/env bash
# The executable alone, without the converter's module beside it: a recording in the capture
# format still replays, and one that needs converting fails as an installation fault (exit 1,
# naming the module), not as a bad recording. A replay in the capture format, the help and the
# version load neither Qt nor libsndfile; a replay that converts loads libsndfile, with the
# module.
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

# The libraries a run loads, as the dynamic loader names them.
loaded() {
    LD_DEBUG=files "$@" 2>&1 >/dev/null | sed -n 's/.*file=\([^ ]*\).*/\1/p' | sort -u
}
heavy='Qt6|sndfile|pulse|asound|swresample'
for run in "--replay $recording --config $work/empty.ini" "--help" "--version"; do
    # shellcheck disable=SC2086 # the words of the run
    libraries=$(loaded "$orlavec" $run)
    grep -q 'libc\.so' <<<"$libraries" || fail "no libraries seen for $run: $libraries"
    if grep -qE "$heavy" <<<"$libraries"; then
        fail "$run loads $(grep -E "$heavy" <<<"$libraries" | paste -sd' ')"
    fi
done

# With the module beside it again, the same recording replays, with libsndfile.
cp "$(dirname "$orlavec")/orlavec-convert.so" "$work/"
"$work/orlavec" --replay "$work/converted.wav" --config "$work/empty.ini" >"$work/out.txt" ||
    fail "the replay failed with the converter beside the executable"
tail -n1 "$work/out.txt" | grep -q $'\tSignal Stop$' || fail "no end of the converted replay"
loaded "$work/orlavec" --replay "$work/converted.wav" --config "$work/empty.ini" |
    grep -q sndfile || fail "a converting replay loaded no libsndfile"
exit $status
