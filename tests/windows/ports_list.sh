#!/bin/sh
# brivano-ports.exe lists a COM port that leads to a terminal as one that
# may be opened, with the option that uses it, COM numbers above 8 too, and
# no port that leads nowhere.
set -eu
WINE_RUN=$1 PREFIX=$2 PORTS=$3 SIM=$4
. "$(dirname "$0")/lib.sh"
start_sim a
map_com 3 "$(cat "$tmp/a.pty")"
map_com 4 /nonexistent/brivano-no-such-device
map_com 17 "$(cat "$tmp/a.pty")"
wine_run "$PORTS" >"$tmp/out" 2>"$tmp/err" || fail "brivano-ports.exe failed: $(cat "$tmp/err")"
tr -d '\r' <"$tmp/out" >"$tmp/list"
grep -q '^COM3  may open  -  -  --port 3$' "$tmp/list" || fail "COM3 is not listed as one to open: $(cat "$tmp/list")"
grep -q '^COM17  may open  -  -  --port 17$' "$tmp/list" || fail "COM17 is not listed: $(cat "$tmp/list")"
if grep -q '^COM4 ' "$tmp/list"; then fail "COM4 leads nowhere but is listed: $(cat "$tmp/list")"; fi
rm -f "$PREFIX/dosdevices/com3" "$PREFIX/dosdevices/com4" "$PREFIX/dosdevices/com17"
echo "ok"
