#!/bin/sh
# brivano-run in a real terminal (tmux): traffic lines in the pane's colours
# unless NO_COLOR is set; --watch's grid shows, a changing byte stands out,
# and the terminal is given back after q, Ctrl+C and a port that does not open, and a second Ctrl+C;
# q ends a read that would wait for ever; a 40-column terminal gets the grid in rows of 8.
set -eu
RUN=$1
SIM=$2
tmp=$(mktemp -d)
sock="brivano-watch-$$"
simpid=
sim3pid=
sim4pid=
sim5pid=
cleanup() {
    tmux -L "$sock" kill-server 2>/dev/null || true
    [ -n "$simpid" ] && kill "$simpid" 2>/dev/null || true
    [ -n "$sim3pid" ] && kill "$sim3pid" 2>/dev/null || true
    [ -n "$sim4pid" ] && kill "$sim4pid" 2>/dev/null || true
    [ -n "$sim5pid" ] && kill "$sim5pid" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- pane:"; cat "$tmp/pane" 2>/dev/null || true; exit 1; }

export XDG_CONFIG_HOME="$tmp/config"
"$SIM" --port 1 --chatter 40 >"$tmp/sim.out" 2>"$tmp/sim.err" &
simpid=$!
# A quiet one for the command (chatter would cross its echo).
"$SIM" --port 3 >"$tmp/sim3.out" 2>"$tmp/sim3.err" &
sim3pid=$!
# One that leaves every third request unanswered, for a read that waits.
"$SIM" --port 4 --fault silence:3 -v >"$tmp/sim4.out" 2>"$tmp/sim4.err" &
sim4pid=$!
# One that leaves its second request unanswered, for q in a read without time-outs.
"$SIM" --port 5 --fault silence:2 -v >"$tmp/sim5.out" 2>"$tmp/sim5.err" &
sim5pid=$!
. "$(dirname "$0")/until_true.sh"
until_true 20 grep -q READY "$tmp/sim.out" || fail "the simulator did not start"
until_true 20 grep -q READY "$tmp/sim3.out" || fail "the second simulator did not start"
until_true 20 grep -q READY "$tmp/sim4.out" || fail "the third simulator did not start"
until_true 20 grep -q READY "$tmp/sim5.out" || fail "the fourth simulator did not start"
printf "[ALDL]\nPktSize=7\nCommand=\$F4,\$56,\$00,\$B6\n" >"$tmp/vs.ald"
printf '[PORT]\nt1=200\nt2=20\nt3=500\n' >"$tmp/Dashmere.ini"

capture() { tmux -L "$sock" capture-pane -p -t "$sess" "$@" >"$tmp/pane"; }
shows() { capture; grep -q "$1" "$tmp/pane"; }
exited() { [ -s "$tmp/exit" ]; }
restored() {
    [ "$(tmux -L "$sock" display -p -t "$sess" '#{alternate_on}#{cursor_flag}')" = "01" ]
}
sess=
start() { # session, args...
    sess=$1; shift
    rm -f "$tmp/exit"
    tmux -L "$sock" -f /dev/null new-session -d -s "$sess" -x "${WIDTH:-100}" -y 30 \
        "cd '$tmp' && XDG_CONFIG_HOME='$tmp/config' $ENVS '$RUN' $* ; echo \$? >'$tmp/exit'; sleep 60"
}
ENVS=

# 0. A command: green reply, silver request; plain with NO_COLOR.
start w0 --command --port 3
until_true 20 exited || fail "the command did not end"
tmux -L "$sock" capture-pane -e -p -t w0 | cat -v >"$tmp/pane"
grep -q '\^\[\[32mRecv: \$F4,\$56,\$00,\$B6' "$tmp/pane" || fail "the reply is not green"
grep -q '\^\[\[37mSend: \$F4,\$56,\$00,\$B6' "$tmp/pane" || fail "the request is not silver"
ENVS="NO_COLOR=1"
start w00 --command --port 3
until_true 20 exited || fail "the command did not end (NO_COLOR)"
tmux -L "$sock" capture-pane -e -p -t w00 | cat -v >"$tmp/pane"
grep -q '^Recv: \$F4,\$56,\$00,\$B6' "$tmp/pane" || fail "NO_COLOR: no plain reply line"
! grep -q '\^\[\[3[27]m' "$tmp/pane" || fail "NO_COLOR: still coloured"
ENVS=

# 1. The grid, with the counter byte standing out, and q.
start w1 --chatter --watch
until_true 20 shows '^0000  [0-9A-F][0-9A-F] [0-9A-F][0-9A-F] ' || fail "no grid"
grep -q '^      00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F' "$tmp/pane" || fail "no offsets heading"
grep -q 'exchanges/s' "$tmp/pane" || fail "no status line"
! grep -q 's skip' "$tmp/pane" || fail "chatter offers a skip key"
# The module's packet counter changes with every packet: it is drawn in reverse video.
# (With escapes, a row starts with the codes that reset the attributes.)
until_true 20 sh -c "tmux -L '$sock' capture-pane -e -p -t '$sess' | grep '0000  ' | grep -q '.\\[[0-9;]*7[0-9;]*m[^ ]*[0-9A-F][0-9A-F]'" ||
    { tmux -L "$sock" capture-pane -e -p -t "$sess" | cat -v >"$tmp/pane" || true; fail "the changing byte does not stand out"; }
# F2 and the arrows are sequences that hold Q, A and B: no command in them.
tmux -L "$sock" send-keys -t "$sess" F2 Up Down m
until_true 10 shows '^  min ' || fail "m does not show the range (or F2 was taken for q)"
! exited || fail "F2 ended the run"
tmux -L "$sock" send-keys -t "$sess" q
until_true 20 exited || fail "q did not end the run"
[ "$(cat "$tmp/exit")" = 0 ] || fail "q: exit status $(cat "$tmp/exit")"
until_true 10 restored || fail "q: terminal not given back"
capture
cp "$tmp/pane" "$tmp/after-q"

# 2. Ctrl+C.
start w2 --chatter --watch
until_true 20 shows '^0000  [0-9A-F][0-9A-F] [0-9A-F][0-9A-F] ' || fail "no grid (Ctrl+C)"
tmux -L "$sock" send-keys -t "$sess" C-c
until_true 20 exited || fail "Ctrl+C did not end the run"
[ "$(cat "$tmp/exit")" = 0 ] || fail "Ctrl+C: exit status $(cat "$tmp/exit")"
until_true 10 restored || fail "Ctrl+C: terminal not given back"

# 3. A port that does not open: the message stays readable, nothing is taken.
start w3 --chatter --watch --port 2
until_true 20 exited || fail "a failed port did not end the run"
[ "$(cat "$tmp/exit")" = 2 ] || fail "failed port: exit status $(cat "$tmp/exit")"
restored || fail "failed port: terminal not given back"
shows "Error: 20003" || fail "failed port: no message"
# 4. A second Ctrl+C while a read waits a minute: at once, and the terminal back.
printf '[ALDL]\nWait=0\n[WORDS]\nGetBus=$00\n[MACROS]\nS=GetBus:*\n' >"$tmp/slow.ald"
printf '[PORT]\nport=4\nt1=0\nt2=0\nt3=60000\n' >"$tmp/slow.ini"
# (The first alone gives the step as long as a whole reply takes on the line,
# at 1200 baud 2.6 s bounded to 2 s, before it ends the read: time enough for the second.)
start w4 --profile slow.ald --settings slow.ini --macro S --watch --baud 1200
until_true 20 shows 'no reply yet\|no data bytes' || fail "no view (second Ctrl+C)"
# The module tells when it has left a request unanswered: the program now waits in its read.
until_true 20 grep -q 'silence' "$tmp/sim4.err" || fail "the module answered every request"
# Two interrupts sent back to back can reach a busy process as one pending
# signal, so the second follows a moment later, well inside the grace.
tmux -L "$sock" send-keys -t "$sess" C-c
sleep 1
tmux -L "$sock" send-keys -t "$sess" C-c
until_true 20 exited || fail "a second Ctrl+C did not end the run"
[ "$(cat "$tmp/exit")" = 130 ] || fail "second Ctrl+C: exit status $(cat "$tmp/exit")"
until_true 10 restored || fail "second Ctrl+C: terminal not given back"

# 5. s is Skip: the endless item ends and the macro runs its last item, then ends.
printf '[ALDL]\nWait=5\n[WORDS]\nGetBus=$00\nClrMalf=$0a\n[MACROS]\nK=GetBus:*,ClrMalf\n' >"$tmp/skip.ald"
start w5 --profile skip.ald --port 3 --macro K --watch
until_true 20 shows 's skip' || fail "no skip key offered"
tmux -L "$sock" send-keys -t "$sess" s
until_true 20 exited || fail "s did not skip to the macro's end"
[ "$(cat "$tmp/exit")" = 0 ] || fail "s: exit status $(cat "$tmp/exit")"
until_true 10 restored || fail "s: terminal not given back"

# 6. The terminal closed under --watch: the run ends as Stop does, its log whole.
start w6 --profile skip.ald --port 3 --macro K --watch --log hup.alt "2>'$tmp/hup.err'"
until_true 20 shows 'exchanges/s' || fail "no view (hang-up)"
until_true 20 grep -q 'Recv' "$tmp/hup.alt" || fail "nothing logged (hang-up)"
tmux -L "$sock" kill-session -t "$sess"
until_true 20 grep -q ' exchanges, 0 errors' "$tmp/hup.err" || fail "no summary after a hang-up: $(cat "$tmp/hup.err")"
awk 'NR % 2 == 1 && !/^Send: /{exit 1} NR % 2 == 0 && !/^Recv: /{exit 1} END{exit NR % 2}' "$tmp/hup.alt" ||
    fail "the log is not whole after a hang-up"
"$RUN" --profile "$tmp/vs.ald" --settings "$tmp/Dashmere.ini" --port 3 --command >"$tmp/after-hup" 2>&1 ||
    fail "the port was not given back after a hang-up: $(cat "$tmp/after-hup")"

# 7. The trouble codes set, above the named values (byte 13 bit 0 of the data stream is always set).
printf '[ALDL]\nWait=5\n[WORDS]\nGetBus=$00\n[MACROS]\nD=GetBus,($01,$00):*\n[VALUES]\nCounter=$01/0, 0\n[CODES]\n1=$01/0, 13.0, "ENGINE RUNNING"\n2=$01/0, 13.7, NEVER\n' >"$tmp/codes.ald"
start w7 --profile codes.ald --port 3 --macro D --watch
until_true 20 shows '^   1  *[0-9.]* s  ENGINE RUNNING$' || fail "no code row"
grep -q '^Code  First seen  Trouble code set$' "$tmp/pane" || fail "no code heading"
! grep -q 'NEVER' "$tmp/pane" || fail "a code not set is shown"
grep -q '^Counter ' "$tmp/pane" || fail "no value rows below the codes"
tmux -L "$sock" send-keys -t "$sess" q
until_true 20 exited || fail "q did not end the codes run"

# 8. q while the run waits in a read that has no time-out: it ends as Ctrl+C
# would, the read cut after the grace (the cut exchange fails: status 1).
printf '[PORT]\nport=5\nt1=0\nt2=0\nt3=0\n' >"$tmp/zero.ini"
start w8 --profile slow.ald --settings zero.ini --macro S --watch --log stuck.alt
until_true 20 shows 'exchanges/s' || fail "no view (q in a read)"
until_true 20 grep -q 'silence' "$tmp/sim5.err" || fail "the module answered every request (q in a read)"
tmux -L "$sock" send-keys -t "$sess" q
until_true 20 exited || fail "q did not end a read without time-outs"
[ "$(cat "$tmp/exit")" = 1 ] || fail "q in a read: exit status $(cat "$tmp/exit")"
until_true 10 restored || fail "q in a read: terminal not given back"
grep -q '^Error: ' "$tmp/stuck.alt" || fail "q in a read: the cut exchange is not logged"

# 9. Forty columns: the data stream's 63 bytes in rows of 8, none cut off.
WIDTH=40
start w9 --profile codes.ald --port 3 --macro D --watch
until_true 20 shows '^0008  [0-9A-F][0-9A-F] ' || fail "no rows of 8 at 40 columns"
grep -q '^      00 01 02 03 04 05 06 07 *$' "$tmp/pane" || fail "40 columns: the heading is not one of 8"
grep -q '^0000  \([0-9A-F][0-9A-F] \)\{7\}[0-9A-F][0-9A-F] *$' "$tmp/pane" || fail "40 columns: a row is cut"
tmux -L "$sock" send-keys -t "$sess" q
until_true 20 exited || fail "q did not end the run at 40 columns"
WIDTH=

echo "colours, NO_COLOR, and the watch view (grid, highlight, range, q, Ctrl+C, a failed port, a second Ctrl+C, skip, hang-up, codes, q in a read, 40 columns) all fine"
