#!/usr/bin/env bash
# Output that cannot be written is a failure, not a silent success, and not a silent death:
# a full disk, and a pipe whose reader has gone (`orlavec --replay x | true`).
#   output-errors.sh ORLAVEC RECORDING
set -euo pipefail
orlavec=$1
recording=$2

# Runs a command with its standard output on a pipe whose reader has gone, and with the
# default disposition of SIGPIPE whatever this shell was given.
with_closed_pipe() { # command...
    perl -e '$SIG{PIPE} = "DEFAULT"; pipe(my $r, my $w) or die; close $r;
             open(STDOUT, ">&", $w) or die; close $w; exec @ARGV or die "exec: $!"' -- "$@"
}
to_full_disk() { # command...
    "$@" >/dev/full
}

status=0
for sink in "to_full_disk|No space left on device" "with_closed_pipe|Broken pipe"; do
    run=${sink%%|*}
    reason=${sink#*|}
    for args in "--version" "--help" "--replay $recording"; do
        rc=0
        # shellcheck disable=SC2086 # the arguments are words on purpose
        err=$("$run" "$orlavec" $args 2>&1) || rc=$?
        if [ "$rc" -ne 1 ] || [ "$err" != "orlavec: Cannot write the output: $reason" ]; then
            echo "FAIL: orlavec $args ($run): exit $rc, stderr '$err'"
            status=1
        fi
    done
done
exit $status
