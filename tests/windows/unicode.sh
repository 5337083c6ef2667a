#!/bin/sh
# brivano-run.exe and brivano-alb2bin.exe as a Windows user with accented
# names uses them: a profile in a folder, a macro, a value and a log named
# with letters outside the ANSI code page; the console showing °C; a memory
# image piped through brivano-alb2bin.exe (standard input and output in
# binary) byte for byte as the module sent it; an image file another program
# holds open kept under another name; Ctrl+C cutting a read that would wait
# a minute.  Port 12: COM numbers above 8 work.
set -eu
WINE_RUN=$1 PREFIX=$2 RUN_EXE=$3 ALB2BIN_EXE=$4 HOLD_EXE=$5 SIM=$6 PROFILE=$7
. "$(dirname "$0")/lib.sh"
export LC_ALL=C.UTF-8

# The module's memory: every byte value, $0A and $1A among them, so that a
# text-mode stream would change or cut the image.
python3 -c 'import sys; sys.stdout.buffer.write(bytes(i % 256 for i in range(65536)))' >"$tmp/memory.bin"
# Get_64_Bytes reads three blocks from $C000.
tail -c +$((0xC000 + 1)) "$tmp/memory.bin" | head -c 192 >"$tmp/expected.bin"

dir="$tmp/Jürgen Łukasz/Mes données"
mkdir -p "$dir"
sed -e 's/^\[MACROS\]$/[MACROS]\nDonnées=GetBus,(ALDL,Format_0):1,(BlockMode,BlockStart+BlockLength):BlockIters/' \
    -e 's/^\[VALUES\]$/[VALUES]\nTempérature=$01, 3, X-40, °C/' "$PROFILE" >"$dir/vœux.ald"
windows_dir="Z:$(printf '%s' "$dir" | tr / '\\')"

start_sim u --image "$tmp/memory.bin"
map_com 12 "$(cat "$tmp/u.pty")"
status=0
(cd "$dir" && wine_run "$RUN_EXE" --port 12 --profile "$windows_dir\\vœux.ald" --macro Données --values \
    --log relevé.alb --t1 500 --t2 10 --t3 3000 >out 2>err </dev/null) || status=$?
[ "$status" = 0 ] || fail "a run with accented names failed ($status): $(cat "$dir/err")"
[ -s "$dir/relevé.alb" ] || fail "no log relevé.alb: $(ls "$dir")"
grep -q 'Température' "$dir/out" || fail "the value Température is not shown: $(cat "$dir/out")"
grep -q '°C' "$dir/out" || fail "no °C in the values: $(cat "$dir/out")"
echo "ok: profile, macro, value and log with accented names"

# The image through standard output, and the log through standard input.
(cd "$dir" && wine_run "$ALB2BIN_EXE" --skip-other-modes -o - relevé.alb >piped.bin 2>err </dev/null) ||
    fail "brivano-alb2bin.exe -o - failed: $(cat "$dir/err")"
cmp "$tmp/expected.bin" "$dir/piped.bin" || fail "the image on standard output is not the module's memory"
(cd "$dir" && wine_run "$ALB2BIN_EXE" --skip-other-modes -o - - <relevé.alb >piped2.bin 2>err) ||
    fail "brivano-alb2bin.exe reading standard input failed: $(cat "$dir/err")"
cmp "$tmp/expected.bin" "$dir/piped2.bin" || fail "the image of a log on standard input is not the module's memory"
echo "ok: binary standard input and output"

# An image another program holds open: kept beside it, and said so.
mkfifo "$tmp/release"
(cd "$dir" && exec "$WINE_RUN" "$PREFIX" "$HOLD_EXE" image.bin held.alt <"$tmp/release" >"$tmp/held" 2>&1) &
holder=$!
exec 7>"$tmp/release"
i=0
until grep -q HELD "$tmp/held" 2>/dev/null; do
    i=$((i + 1)); [ $i -lt 400 ] || fail "the holder did not start: $(cat "$tmp/held")"
    sleep 0.05
done
status=0
(cd "$dir" && wine_run "$ALB2BIN_EXE" --skip-other-modes -f -o image.bin relevé.alb >out 2>err </dev/null) || status=$?
logstatus=0
(cd "$dir" && wine_run "$RUN_EXE" --port 12 --profile vœux.ald --command --force --log held.alt >out2 2>err2 \
    </dev/null) || logstatus=$?
exec 7>&-
wait "$holder" || true
grep -q 'held.alt.*in use by another program' "$dir/err2" || fail "a log held open (status $logstatus): $(cat "$dir/err2")"
[ "$status" = 1 ] || fail "an image held open: status $status: $(cat "$dir/err")"
grep -q 'image.bin is in use by another program; written to image (2).bin instead' "$dir/err" ||
    fail "an image held open: $(cat "$dir/err")"
cmp "$tmp/expected.bin" "$dir/image (2).bin" || fail "the image kept beside the held one is not the module's memory"
echo "ok: an image held open is kept as image (2).bin; a log held open is said to be in use"

# The console shows the values' units: UTF-8 output, not the OEM code page.
stop_sim
start_sim c --image "$tmp/memory.bin"
map_com 12 "$(cat "$tmp/c.pty")"
(cd "$dir" && script -qec "'$WINE_RUN' '$PREFIX' '$RUN_EXE' --port 12 --profile vœux.ald --macro Données --values --t1 500 --t3 3000" \
    /dev/null </dev/null >console 2>&1) || fail "the run in a console failed: $(cat "$dir/console")"
grep -q '°C' "$dir/console" || fail "the console does not show °C: $(od -c "$dir/console" | head -20)"
echo "ok: the console shows °C"

# Ctrl+C while a read waits for a reply that never comes, under a one-minute
# time-out (the fourth request goes unanswered): the read is cancelled, so
# the run ends long before the minute.
stop_sim
start_sim s --fault silence:4
map_com 12 "$(cat "$tmp/s.pty")"
(cd "$dir" && exec "$WINE_RUN" "$PREFIX" "$RUN_EXE" --port 12 --profile vœux.ald --macro Data_Stream --log stop.alt \
    --t1 50 --t2 0 --t3 60000 >stop.out 2>stop.err </dev/null) &
pid=$!
i=0
until [ "$(grep -c '^Recv' "$dir/stop.alt" 2>/dev/null)" -ge 3 ] 2>/dev/null; do
    i=$((i + 1)); [ $i -lt 400 ] || fail "the macro did not get going: $(cat "$dir/stop.err")"
    sleep 0.05
done
sleep 0.5
start=$(date +%s.%N)
kill -INT "$pid"
i=0
while kill -0 "$pid" 2>/dev/null; do
    i=$((i + 1)); [ $i -lt 600 ] || { kill -KILL "$pid"; fail "Ctrl+C did not cut the waiting read"; }
    sleep 0.05
done
wait "$pid" || true
end=$(date +%s.%N)
grep -q "exchanges, " "$dir/stop.err" || fail "no summary after Ctrl+C: $(cat "$dir/stop.err")"
echo "ok: Ctrl+C cut a one-minute read after $(awk "BEGIN { printf \"%.1f\", $end - $start }") s"
rm -f "$PREFIX/dosdevices/com12"
