#!/usr/bin/env bash
# Output that cannot be written is a failure, not a silent success.
#   output-errors.sh ORLAVEC RECORDING
set -euo pipefail
orlavec=$1
recording=$2
status=0
for args in "--version" "--help" "--replay $recording"; do
    rc=0
    # shellcheck disable=SC2086 # the arguments are words on purpose
    err=$("$orlavec" $args 2>&1 >/dev/full) || rc=$?
    if [ "$rc" -ne 1 ] || [ "$err" != "orlavec: Cannot write the output: No space left on device" ]; then
        echo "FAIL: orlavec $args > /dev/full: exit $rc, stderr '$err'"
        status=1
    fi
done
exit $status
