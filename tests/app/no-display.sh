#!/usr/bin/env bash
# no-display.sh PROGRAM
# The window program started where no display can be reached: one line that says so and
# names --headless, exit status 1, and nothing else (no abort, no message of the toolkit's).
set -euo pipefail

program=${1:?usage: no-display.sh PROGRAM}
work=$(mktemp -d "${TMPDIR:-/tmp}/orlavec-no-display.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"

expected="orlavec: No display was found; 'orlavec --headless' monitors without one."
# An X display number that nothing serves.
free=99
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do
    free=$((free + 1))
done

failures=0
# case NAME VAR=value...: the program's environment is the test's, less every way to a
# display, plus the given variables.
case_() {
    local name=$1 rc=0
    shift
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE \
        XDG_RUNTIME_DIR="$work/run" "$@" timeout 30 "$program" \
        >"$work/out" 2>"$work/err" || rc=$?
    if [ "$rc" -eq 1 ] && [ ! -s "$work/out" ] && [ "$(cat "$work/err")" = "$expected" ]; then
        echo "ok: $name"
    else
        echo "FAIL: $name: exit $rc, standard output:" >&2
        cat "$work/out" >&2
        echo "standard error:" >&2
        cat "$work/err" >&2
        failures=$((failures + 1))
    fi
}

case_ "no display at all"
case_ "a display nobody serves" DISPLAY=":$free"
case_ "X11 asked for, none there" QT_QPA_PLATFORM=xcb
case_ "a Wayland session without its compositor" XDG_SESSION_TYPE=wayland
case_ "Wayland asked for, none there" QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=wayland-7

[ "$failures" -eq 0 ]
