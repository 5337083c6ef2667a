#!/bin/sh
# brivano-run --watch in a real terminal (tmux) while the module goes away
# and comes back on the same port, as a USB adapter pulled out and plugged in
# again: "connection lost" on the status line and the value rows dimmed, the
# run going on; then the run opens the port again by itself and the values
# are live.  At 80 columns, then at 40.
set -eu
RUN=$1
SIM=$2
PROFILE=$3
tmp=$(mktemp -d)
sock="brivano-reconnect-$$"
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
. "$(dirname "$0")/../run/until_true.sh"
entry="$tmp/config/brivano/ports/com1"

plug() {
    rm -f "$tmp/sim.out"
    "$SIM" --port 1 >"$tmp/sim.out" 2>>"$tmp/sim.err" &
    simpid=$!
    until_true 20 grep -q READY "$tmp/sim.out" || fail "the simulator did not start: $(cat "$tmp/sim.err")"
}
# The entry names a device that is not there (so port 1 does not fall back
# to a serial port of the machine), then the module ends.
unplug() {
    ln -s /dev/pts/999999 "$entry.new"
    mv -f "$entry.new" "$entry"
    kill "$simpid"
    wait "$simpid" 2>/dev/null || true
    simpid=
}

plug
cp "$PROFILE" "$tmp/vs.ald"
printf '[PORT]\nt1=200\nt2=20\nt3=500\n' >"$tmp/Dashmere.ini"
sess=r
capture() { tmux -L "$sock" capture-pane -p -t "$sess" >"$tmp/pane"; }
status() { capture; tail -n 1 "$tmp/pane"; }
# The EngineSpeed row drawn dimmed or not: the SGR codes are followed
# through the screen (tmux writes them only where the attributes change).
dimmed() {
    tmux -L "$sock" capture-pane -e -p -t "$sess" | awk '
        { line = $0; text = ""
          while (match(line, /\033\[[0-9;]*m/)) {
              text = text substr(line, 1, RSTART - 1)
              if (text ~ /^EngineSpeed/) { found = 1; exit }
              n = split(substr(line, RSTART + 2, RLENGTH - 3), p, ";")
              if (n == 0) dim = 0
              for (i = 1; i <= n; i++) { if (p[i] == "" || p[i] == 0 || p[i] == 22) dim = 0; if (p[i] == 2) dim = 1 }
              line = substr(line, RSTART + RLENGTH)
          }
          if ((text line) ~ /^EngineSpeed/) { found = 1; exit } }
        END { exit !(found && dim) }'
}
live() { capture; grep -q '^EngineSpeed  *[0-9]' "$tmp/pane" && ! grep -q 'connection lost\|waiting for a reply' "$tmp/pane" && ! dimmed; }
lost() { status | grep -q "^$1connection lost: "; }
exchanges() { status | sed -n 's/^[0-9.]* exchanges\/s  \([0-9]*\) exchanges.*/\1/p; s/^[0-9.]*\/s \([0-9]*\) ex .*/\1/p'; }
running() { [ ! -s "$tmp/exit" ]; }

tmux -L "$sock" -f /dev/null new-session -d -s "$sess" -x 80 -y 30 \
    "cd '$tmp' && LANG=C.UTF-8 LC_ALL=C.UTF-8 XDG_CONFIG_HOME='$tmp/config' '$RUN' --macro Data_Stream --watch; echo \$? >'$tmp/exit'; sleep 60"
until_true 30 live || fail "no live values"

for width in 80 40; do
    if [ "$width" = 40 ]; then
        tmux -L "$sock" resize-window -t "$sess" -x 40 -y 14
        until_true 10 sh -c "tmux -L '$sock' capture-pane -p -t '$sess' | grep -q 'more rows not shown'" ||
            fail "the screen did not follow the terminal to 40 columns"
    fi
    unplug
    # 80 columns: after the short counts; 40: in their place, before the keys.
    prefix=''
    [ "$width" = 80 ] && prefix='[0-9.]*/s [0-9]* ex [0-9]* err  '
    until_true 10 lost "$prefix" || fail "at $width columns: the lost link is not said"
    [ "$width" = 40 ] || dimmed || fail "the values are not dimmed while the link is lost"
    sleep 1.5   # a few reopenings that fail
    running || fail "the run ended when the module went away"
    lost "$prefix" || fail "at $width columns: the link is said to be back while the module is gone"
    plug
    if [ "$width" = 80 ]; then
        until_true 20 live || fail "not live again after the module came back"
        before=$(exchanges)
        until_true 10 sh -c "[ \"\$(tmux -L '$sock' capture-pane -p -t '$sess' | tail -n 1 | sed -n 's/^[0-9.]* exchanges\/s  \([0-9]*\) exchanges.*/\1/p')\" -gt $before ]" ||
            fail "no new exchanges after the module came back"
    else
        until_true 20 sh -c "tmux -L '$sock' capture-pane -p -t '$sess' | tail -n 1 | grep -q '^[0-9.]*/s [0-9]* ex [0-9]* err   q quit'" ||
            fail "at 40 columns: the status line does not show the counts again"
    fi
done

tmux -L "$sock" send-keys -t "$sess" q
until_true 20 test -s "$tmp/exit" || fail "q did not end the run"
# The failed exchanges are counted: status 1, as any run with errors.
[ "$(cat "$tmp/exit")" = 1 ] || fail "exit status $(cat "$tmp/exit")"
echo "watch view: the link lost and back on the same port, at 80 and 40 columns"
