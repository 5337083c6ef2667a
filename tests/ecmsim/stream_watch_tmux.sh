#!/bin/sh
# brivano-run --stream A274 --watch against the simulator playing the same
# stream with two codes set, in a real terminal (tmux): the LT1's codes with
# their descriptions, its values, its bytes, and q ends it.
# With STREAM_PANE_OUT=FILE the screen is also saved there as text, after
# STREAM_HOLD seconds more of watching (scripts/stream-screenshot.sh).
set -eu
RUN=$1
SIM=$2
tmp=$(mktemp -d)
sock="brivano-stream-$$"
simpid=
cleanup() {
    tmux -L "$sock" kill-server 2>/dev/null || true
    [ -n "$simpid" ] && kill "$simpid" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- pane:"; cat "$tmp/pane" 2>/dev/null || true; exit 1; }

export XDG_CONFIG_HOME="$tmp/config"
export LC_ALL=C.UTF-8
"$SIM" --port 1 --stream A274 --code 14 --code 33 >"$tmp/sim.out" 2>"$tmp/sim.err" &
simpid=$!
. "$(dirname "$0")/../run/until_true.sh"
until_true 20 grep -q READY "$tmp/sim.out" || fail "the simulator did not start: $(cat "$tmp/sim.err")"
printf '[PORT]\nport=1\nt1=200\nt2=20\nt3=500\n' >"$tmp/Dashmere.ini"

sess=s
capture() { tmux -L "$sock" capture-pane -p -t "$sess" >"$tmp/pane"; }
shows() { capture; grep -q "$1" "$tmp/pane"; }
tmux -L "$sock" -f /dev/null new-session -d -s "$sess" -x 116 -y 34 \
    "cd '$tmp' && LANG=C.UTF-8 LC_ALL=C.UTF-8 XDG_CONFIG_HOME='$tmp/config' '$RUN' --stream A274 --watch; echo \$? >'$tmp/exit'; sleep 60"

until_true 30 shows '^  *14  .*COOLANT TEMPERATURE HIGH$' || fail "code 14 is not shown"
grep -q '^  *33  .*MAP SENSOR HIGH$' "$tmp/pane" || fail "code 33 is not shown"
grep -q '^brivano-run  macro Data_Stream ' "$tmp/pane" || fail "not the stream's Data_Stream"
grep -q '^0000  [0-9A-F][0-9A-F] ' "$tmp/pane" || fail "no byte grid"
# The engine's own values come first, on the first screen.
until_true 20 shows '^EngineSpeed  *[0-9.]* rpm ' || fail "no EngineSpeed row"
grep -q '^Coolant  *-\?[0-9.]* °C ' "$tmp/pane" || fail "no Coolant row"
grep -q ' errors 0 ' "$tmp/pane" || fail "exchanges failed"
if [ -n "${STREAM_PANE_OUT:-}" ]; then
    sleep "${STREAM_HOLD:-0}"
    capture
    cp "$tmp/pane" "$STREAM_PANE_OUT"
fi
tmux -L "$sock" send-keys -t "$sess" q
until_true 20 test -s "$tmp/exit" || fail "q did not end the run"
[ "$(cat "$tmp/exit")" = 0 ] || fail "exit status $(cat "$tmp/exit")"
echo "stream watch: the LT1's codes, values and bytes"
