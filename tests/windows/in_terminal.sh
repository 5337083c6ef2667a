#!/bin/sh
# Runs a Windows test program under Wine in a pseudo-terminal, which Wine
# turns into the program's console; passes on its output and status.
set -eu
WINE_RUN=$1 PREFIX=$2 PROGRAM=$3
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
script -qec "'$WINE_RUN' '$PREFIX' '$PROGRAM'" /dev/null </dev/null >"$out" 2>&1 || status=$?
# The screen's escape sequences aside, gtest's verdict lines.
tr -d '\r' <"$out" | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | grep -E '^\[ *(OK|FAILED|PASSED|RUN) *\]|Failure|Expected|Which is|row ' || true
exit "$status"
