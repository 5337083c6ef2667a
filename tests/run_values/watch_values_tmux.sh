#!/bin/sh
# brivano-run --watch with the example profile in a real terminal (tmux):
# below the byte grid, every named value with its unit and a sparkline.
# With VALUES_PANE_OUT=FILE the screen is also saved there as text, after
# VALUES_HOLD seconds more of watching (scripts/watch-screenshot.sh).
set -eu
RUN=$1
SIM=$2
PROFILE=$3
tmp=$(mktemp -d)
sock="brivano-values-$$"
simpid=
cleanup() {
    tmux -L "$sock" kill-server 2>/dev/null || true
    [ -n "$simpid" ] && kill "$simpid" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- pane:"; cat "$tmp/pane" 2>/dev/null || true; exit 1; }

export XDG_CONFIG_HOME="$tmp/config"
# Block characters and units are matched as characters.
export LC_ALL=C.UTF-8
"$SIM" --port 1 >"$tmp/sim.out" 2>"$tmp/sim.err" &
simpid=$!
. "$(dirname "$0")/../run/until_true.sh"
until_true 20 grep -q READY "$tmp/sim.out" || fail "the simulator did not start"
cp "$PROFILE" "$tmp/vs.ald"
printf '[PORT]\nt1=200\nt2=20\nt3=500\n' >"$tmp/Dashmere.ini"

sess=v
capture() { tmux -L "$sock" capture-pane -p -t "$sess" >"$tmp/pane"; }
tmux -L "$sock" -f /dev/null new-session -d -s "$sess" -x 116 -y 26 \
    "cd '$tmp' && LANG=C.UTF-8 LC_ALL=C.UTF-8 XDG_CONFIG_HOME='$tmp/config' '$RUN' --macro Data_Stream --watch; echo \$? >'$tmp/exit'; sleep 60"

# A row: the name, a number and its unit three times (value, lowest,
# highest), then at least two columns of the sparkline.
row_ok() { # name unit
    capture
    grep -q "^$1  *-\{0,1\}[0-9.][0-9.]* $2  *-\{0,1\}[0-9.][0-9.]* $2  *-\{0,1\}[0-9.][0-9.]* $2  .*[▁▂▃▄▅▆▇█][▁▂▃▄▅▆▇█]" "$tmp/pane"
}
until_true 30 row_ok EngineSpeed rpm || fail "no EngineSpeed row with a sparkline"
grep -q '^Name  *Value  *Lowest  *Highest  *Last 60 s$' "$tmp/pane" || fail "no heading over the values"
grep -q '^0000  [0-9A-F][0-9A-F] ' "$tmp/pane" || fail "no byte grid above the values"
for pair in "Coolant °C" "IntakeAir °C" "Throttle %" "MAP kPa" "Battery V" "Speed km/h" "O2 mV" \
            "Spark °" "RunTime s"; do
    set -- $pair
    row_ok "$1" "$2" || fail "no $1 row with its unit $2 and a sparkline"
done
for bit in Running ClosedLoop ChatterOff; do
    grep -q "^$bit  *[01]  *[01]  *[01]  .*[▁▂▃▄▅▆▇█]" "$tmp/pane" || fail "no $bit row with a sparkline"
done
# The engine runs: its speed's lowest and highest differ after a while.
moving() {
    capture
    grep '^EngineSpeed' "$tmp/pane" | awk '{ exit !($4 != $6) }'
}
until_true 20 moving || fail "the engine speed does not move"
if [ -n "${VALUES_PANE_OUT:-}" ]; then
    sleep "${VALUES_HOLD:-0}"
    capture
    cp "$tmp/pane" "$VALUES_PANE_OUT"
fi
tmux -L "$sock" send-keys -t "$sess" q
until_true 20 test -s "$tmp/exit" || fail "q did not end the run"
[ "$(cat "$tmp/exit")" = 0 ] || fail "exit status $(cat "$tmp/exit")"

# A terminal of 40 by 18: the grid in rows of 8 (its 63 bytes take 8 rows),
# the lowest and highest still fit, the rows below are counted, the keys stay
# on the status line, no row wraps into the next.
rm -f "$tmp/exit"
sess=n
tmux -L "$sock" new-session -d -s "$sess" -x 40 -y 18 \
    "cd '$tmp' && LANG=C.UTF-8 LC_ALL=C.UTF-8 XDG_CONFIG_HOME='$tmp/config' '$RUN' --macro Data_Stream --watch; echo \$? >'$tmp/exit'; sleep 60"
narrow_ok() {
    capture
    grep -q '^0038  \([0-9A-F][0-9A-F] \)\{6\}[0-9A-F][0-9A-F] *$' "$tmp/pane" &&
        grep -q '^Coolant  *-\{0,1\}[0-9.][0-9.]* °C  *-\{0,1\}[0-9.][0-9.]*  *-\{0,1\}[0-9.][0-9.]*$' "$tmp/pane" &&
        grep -q '^… [0-9][0-9]* more rows not shown$' "$tmp/pane" &&
        tail -n 1 "$tmp/pane" | grep -q 'q quit  m min/max$'
}
until_true 30 narrow_ok || fail "at 40 columns: no whole last grid row or Coolant row, no count of the hidden rows or no keys"
grep -q '^Name  *Value  *Lowest  *Highest$' "$tmp/pane" || fail "at 40 columns: the heading is not whole"
tmux -L "$sock" send-keys -t "$sess" q
until_true 20 test -s "$tmp/exit" || fail "q did not end the narrow run"
echo "watch view: every named value with its unit and a sparkline, and fitted to 40 columns"
