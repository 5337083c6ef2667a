#!/bin/sh
# brivano-ports.exe lists a COM port that leads to a terminal as one that
# may be opened, and no port that leads nowhere.
set -eu
WINE_RUN=$1 PREFIX=$2 PORTS=$3 SIM=$4
. "$(dirname "$0")/lib.sh"
start_sim a
map_com 3 "$(cat "$tmp/a.pty")"
map_com 4 /nonexistent/brivano-no-such-device
wine_run "$PORTS" >"$tmp/out" 2>"$tmp/err" || fail "brivano-ports.exe failed: $(cat "$tmp/err")"
tr -d '\r' <"$tmp/out" >"$tmp/list"
grep -q '^COM3  may open  -  -$' "$tmp/list" || fail "COM3 is not listed as one to open: $(cat "$tmp/list")"
if grep -q '^COM4 ' "$tmp/list"; then fail "COM4 leads nowhere but is listed: $(cat "$tmp/list")"; fi
rm -f "$PREFIX/dosdevices/com3" "$PREFIX/dosdevices/com4"
echo "ok"
