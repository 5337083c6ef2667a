#!/bin/sh
# brivano-run.exe under Wine against the Linux simulator gives the same
# lines, logs and exit status as brivano-run on Linux, run by run: each run
# gets a fresh simulator, so replies and faults come in the same order.
# Windows writes its standard output with CR LF; the run's seconds differ.
# The time-outs are generous (a loaded machine must not make a reply late).
set -eu
WINE_RUN=$1 PREFIX=$2 RUN_EXE=$3 SIM=$4 LINUX_RUN=$5 PROFILE=$6
. "$(dirname "$0")/lib.sh"

# The lines as the two platforms are compared.
plain() { tr -d '\r' <"$1" | sed -E 's/[0-9]+\.[0-9]+ s\b/_ s/g'; }

# run_both NAME "SIM ARGS" RUN ARGS...: one run on each platform.
run_both() {
    name=$1 simargs=$2; shift 2
    for side in linux windows; do
        dir="$tmp/$name.$side"
        mkdir -p "$dir/config/brivano/ports"
        cp "$PROFILE" "$dir/vs.ald"
        # shellcheck disable=SC2086
        start_sim "$name.$side" $simargs
        status=0
        if [ "$side" = linux ]; then
            ln -s "$(cat "$tmp/$name.$side.pty")" "$dir/config/brivano/ports/com5"
            (cd "$dir" && XDG_CONFIG_HOME="$dir/config" "$LINUX_RUN" --port 5 "$@" >out 2>err </dev/null) || status=$?
        else
            map_com 5 "$(cat "$tmp/$name.$side.pty")"
            (cd "$dir" && "$WINE_RUN" "$PREFIX" "$RUN_EXE" --port 5 "$@" >out 2>err </dev/null) || status=$?
        fi
        echo "$status" >"$dir/status"
        stop_sim
    done
    l="$tmp/$name.linux" w="$tmp/$name.windows"
    [ "$(cat "$l/status")" = "$(cat "$w/status")" ] ||
        fail "$name: exit status $(cat "$w/status") on Windows, $(cat "$l/status") on Linux; Windows said: $(cat "$w/err"); Linux said: $(cat "$l/err")"
    plain "$l/out" >"$l/out.plain"; plain "$w/out" >"$w/out.plain"
    plain "$l/err" >"$l/err.plain"; plain "$w/err" >"$w/err.plain"
    diff -u "$l/out.plain" "$w/out.plain" || fail "$name: standard output differs"
    diff -u "$l/err.plain" "$w/err.plain" || fail "$name: standard error differs"
    for log in run.alt run.alb run.alg; do
        [ -e "$l/$log" ] || continue
        cmp "$l/$log" "$w/$log" || fail "$name: $log differs"
    done
    echo "same: $name (status $(cat "$l/status"))"
}

GENEROUS="--t1 500 --t2 10 --t3 3000"
run_both command "" --command $GENEROUS
run_both macro-trace "" --macro Get_64_Bytes --log run.alt $GENEROUS
run_both macro-replies "" --macro Dump_Bytes --log run.alb $GENEROUS
run_both data-lines "" --macro Get_64_Bytes --log run.alg $GENEROUS
run_both fault-counted "--fault bad-checksum:2" --macro Dump_Bytes --log run.alt $GENEROUS
run_both no-reply "--fault silence:1" --command --t1 20 --t2 20 --t3 200
run_both no-such-macro "" --macro No_Such_Macro
# Ctrl+C (SIGINT; a console's Ctrl+C event under Wine) stops an endless
# macro after the step in progress: the process ends by itself with its
# summary line, a trace of whole records and the status its errors call for.
for side in linux windows; do
    dir="$tmp/stop.$side"
    mkdir -p "$dir/config/brivano/ports"
    cp "$PROFILE" "$dir/vs.ald"
    start_sim "stop.$side"
    if [ "$side" = linux ]; then
        ln -s "$(cat "$tmp/stop.$side.pty")" "$dir/config/brivano/ports/com5"
        (cd "$dir" && XDG_CONFIG_HOME="$dir/config" exec "$LINUX_RUN" --port 5 --macro Data_Stream --log run.alt \
            >out 2>err </dev/null) &
    else
        map_com 5 "$(cat "$tmp/stop.$side.pty")"
        (cd "$dir" && exec "$WINE_RUN" "$PREFIX" "$RUN_EXE" --port 5 --macro Data_Stream --log run.alt \
            >out 2>err </dev/null) &
    fi
    pid=$!
    i=0
    until [ "$(grep -c "^Recv" "$dir/run.alt" 2>/dev/null)" -ge 5 ] 2>/dev/null; do
        i=$((i + 1)); [ $i -lt 400 ] || fail "stop/$side: the endless macro did not get going: $(cat "$dir/err")"
        sleep 0.05
    done
    kill -INT "$pid"
    status=0
    wait "$pid" || status=$?
    echo "$status" >"$dir/status"
    stop_sim
    grep -q "exchanges, " "$dir/err" || fail "stop/$side: no summary after the stop: $(cat "$dir/err")"
    [ "$(tail -c 2 "$dir/run.alt" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "stop/$side: the trace ends inside a record"
done
# A step still waiting when the stop's grace runs out is cut (its read
# cancelled), and Wine delivers Ctrl+C as SIGINT, which can end the serial
# read in progress early: such a step counts as an error, and the status says
# so (1), on either side.
for side in linux windows; do
    want=0
    grep -q "exchanges, 0 errors" "$tmp/stop.$side/err" || want=1
    [ "$(cat "$tmp/stop.$side/status")" = "$want" ] ||
        fail "stop/$side: status $(cat "$tmp/stop.$side/status") after: $(cat "$tmp/stop.$side/err")"
done
echo "same: Ctrl+C stops an endless macro (status $(cat "$tmp/stop.linux/status") and $(cat "$tmp/stop.windows/status"))"
rm -f "$PREFIX/dosdevices/com5"
