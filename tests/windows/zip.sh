#!/bin/sh
# The zip on a machine that has nothing else: unpacked into a fresh Wine
# prefix, its brivano-run.exe runs a macro against the simulator with the
# example profile beside it, and finds the stream profiles it carries.
set -eu
WINE_RUN=$1 ZIP=$2 SIM=$3
PREFIX=
. "$(dirname "$0")/lib.sh"
[ -f "$ZIP" ] || fail "no zip at $ZIP (cpack -G ZIP in the build folder makes it)"
PREFIX="$tmp/prefix"
export WINEPREFIX="$PREFIX"
stop_prefix() { wineserver -k 2>/dev/null || true; }
trap 'stop_prefix; cleanup' EXIT
(cd "$tmp" && cmake -E tar xf "$ZIP")
top="$tmp/$(basename "$ZIP" .zip)"
for f in bin/brivano-run.exe bin/brivano-ports.exe bin/serlink.dll vs.ald guide.md LICENSE.txt; do
    [ -f "$top/$f" ] || fail "the zip has no $f"
done
mkdir -p "$tmp/work"
cp "$top/vs.ald" "$tmp/work/"
WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all wineboot -i >/dev/null 2>&1 </dev/null
start_sim z
map_com 6 "$(cat "$tmp/z.pty")"
status=0
(cd "$tmp/work" && wine_run "$top/bin/brivano-run.exe" --port 6 --macro Get_64_Bytes --log run.alb --t1 100 \
    >out 2>err </dev/null) || status=$?
[ "$status" = 0 ] || fail "brivano-run.exe failed ($status): $(cat "$tmp/work/err")"
grep -q '4 exchanges, 0 errors' "$tmp/work/err" || fail "unexpected summary: $(cat "$tmp/work/err")"
[ -s "$tmp/work/run.alb" ] || fail "the .alb log is empty"
(cd "$tmp/work" && wine_run "$top/bin/brivano-run.exe" --streams >streams 2>&1 </dev/null) ||
    fail "brivano-run.exe --streams failed: $(cat "$tmp/work/streams")"
grep -q '^A274 ' "$tmp/work/streams" || fail "the stream profiles in the zip are not found: $(cat "$tmp/work/streams")"
echo "ok"
