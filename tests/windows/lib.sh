# Shared by the Windows tests: the Linux simulator at the far end of a COM
# port mapped in the scratch Wine prefix, and Wine runs of the programs.
# Expects WINE_RUN (cmake/wine-run.sh), PREFIX (the prefix) and SIM.
tmp=$(mktemp -d)
sims=
cleanup() {
    for pid in $sims; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# start_sim NAME ARGS...: a simulator whose terminal is in $tmp/NAME.pty.
start_sim() {
    sname=$1; shift
    "$SIM" "$@" >"$tmp/$sname.sim" 2>"$tmp/$sname.simerr" &
    sims="$sims $!"
    i=0
    until grep -q READY "$tmp/$sname.sim" 2>/dev/null; do
        i=$((i + 1)); [ $i -lt 200 ] || fail "the simulator did not start: $(cat "$tmp/$sname.simerr")"
        sleep 0.05
    done
    sed -n 's/^PTY //p' "$tmp/$sname.sim" >"$tmp/$sname.pty"
}

# stop_sim: ends the simulators started so far.
stop_sim() {
    for pid in $sims; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    sims=
}

# map_com N PATH: port N of the Wine prefix leads to PATH.
map_com() { ln -sfn "$2" "$PREFIX/dosdevices/com$1"; }

wine_run() { "$WINE_RUN" "$PREFIX" "$@"; }
