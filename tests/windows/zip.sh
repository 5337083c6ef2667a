#!/bin/sh
# The zip on a machine that has nothing else: unpacked into a folder whose
# name has accented letters, in a fresh Wine prefix, it has bin\, share\,
# doc\, include\ and lib\ at its top (the README, the guide and every
# notice in doc\), stripped programs with a version resource and a
# manifest; its brivano-run.exe runs a macro against the simulator with the
# example profile and finds the stream profiles it carries.
set -eu
WINE_RUN=$1 ZIP=$2 SIM=$3 OBJDUMP=$4
PREFIX=
. "$(dirname "$0")/lib.sh"
[ -f "$ZIP" ] || fail "no zip at $ZIP (cpack -G ZIP in the build folder makes it)"
PREFIX="$tmp/prefix"
export WINEPREFIX="$PREFIX"
stop_prefix() { wineserver -k 2>/dev/null || true; }
trap 'stop_prefix; cleanup' EXIT
top="$tmp/Zoë/Brivano"
mkdir -p "$top"
(cd "$top" && cmake -E tar xf "$ZIP")
for f in bin/brivano-run.exe bin/brivano-ports.exe bin/brivano-alb2bin.exe bin/serlink.dll \
    share/brivano/examples/vs.ald share/brivano/streams/A274.ald doc/README.txt doc/guide.md \
    doc/licenses/LICENSE.txt doc/licenses/NOTICES.txt doc/licenses/muparser.txt doc/licenses/utf8proc.txt \
    doc/licenses/CLI11.txt doc/licenses/mingw-w64.txt doc/licenses/gcc-runtime.txt \
    include/serlink.h lib/serlink.lib lib/serlink.def; do
    [ -f "$top/$f" ] || fail "the zip has no $f: $(cd "$top" && find . -type f | sort)"
done
[ "$(ls "$top" | tr '\n' ' ')" = "bin doc include lib share " ] || fail "the zip's top holds: $(ls "$top")"
grep -q '^# Brivano .* on Windows' "$top/doc/README.txt" || fail "doc/README.txt is not the README's Windows section"
grep -q 'winpthreads' "$top/doc/licenses/mingw-w64.txt" || fail "the notice of the thread library is missing"
for exe in bin/brivano-run.exe bin/brivano-ports.exe bin/brivano-alb2bin.exe bin/serlink.dll; do
    sections=$("$OBJDUMP" -h "$top/$exe")
    echo "$sections" | grep -q '\.rsrc' || fail "$exe has no resources"
    if echo "$sections" | grep -q '\.debug_'; then fail "$exe is not stripped"; fi
    grep -qa 'ProductVersion' "$top/$exe" ||
        LC_ALL=C grep -qaP 'P\x00r\x00o\x00d\x00u\x00c\x00t\x00V\x00e\x00r\x00s\x00i\x00o\x00n' "$top/$exe" ||
        fail "$exe has no version resource"
done
for exe in bin/brivano-run.exe bin/brivano-ports.exe bin/brivano-alb2bin.exe; do
    grep -qa '<activeCodePage[^>]*>UTF-8</activeCodePage>' "$top/$exe" || fail "$exe has no manifest with UTF-8"
done
mkdir -p "$tmp/work"
cp "$top/share/brivano/examples/vs.ald" "$tmp/work/"
WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all wineboot -i >/dev/null 2>&1 </dev/null
start_sim z
map_com 6 "$(cat "$tmp/z.pty")"
status=0
(cd "$tmp/work" && wine_run "$top/bin/brivano-run.exe" --port 6 --macro Get_64_Bytes --log run.alb --t1 100 \
    >out 2>err </dev/null) || status=$?
[ "$status" = 0 ] || fail "brivano-run.exe failed ($status): $(cat "$tmp/work/err")"
grep -q '4 exchanges, 0 errors' "$tmp/work/err" || fail "unexpected summary: $(cat "$tmp/work/err")"
[ -s "$tmp/work/run.alb" ] || fail "the .alb log is empty"
# Installed under C:\users\Zoë\...: the stream profiles are found from the program's own path.
(cd "$tmp/work" && wine_run "$top/bin/brivano-run.exe" --streams >streams 2>&1 </dev/null) ||
    fail "brivano-run.exe --streams failed: $(cat "$tmp/work/streams")"
# One line per car: the LT1's stream and a truck's built on another are both there.
for stream in A274 A219; do
  grep -qE "  $stream +engine" "$tmp/work/streams" ||
    fail "the stream profile $stream in the zip is not found: $(cat "$tmp/work/streams")"
done
echo "ok"
