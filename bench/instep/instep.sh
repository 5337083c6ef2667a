#!/usr/bin/env bash
# Live values on an idle and on a busy machine: brivano-run reads the data
# stream of the simulated module at 8192 baud with the default time-outs,
# first alone, then with every core kept busy by other processes, and prints
# for each the share of failed exchanges and how old the values were when
# they were written.
#
#   bench/instep/instep.sh [BUILD_DIR] [SECONDS] [FAULT...]
#
# BUILD_DIR defaults to build-test, SECONDS to 60; FAULTs go to the simulator
# (e.g. late:100:300 noise:1000).  The age of a row is the time brivano-run
# read the reply less the time the module finished sending it, both taken
# from their own starts: it is shown beyond the freshest row's, so a value
# held back (in a queue that grows) shows, whatever the two clocks' offset.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build-test}" && pwd)"
seconds="${2:-60}"
shift $(($# > 2 ? 2 : $#))
faults=()
for f in "$@"; do faults+=(--fault "$f"); done

sim="$build/tools/ecmsim/brivano-ecmsim"
run="$build/tools/run/brivano-run"
for p in "$sim" "$run"; do
  [ -x "$p" ] || { echo "instep.sh: $p is not built" >&2; exit 2; }
done

tmp="$(mktemp -d)"
busy=()
simpid=""
cleanup() {
  [ -n "$simpid" ] && kill "$simpid" 2>/dev/null || true
  for p in "${busy[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$tmp/config"
{ cat "$root/packaging/examples/vs.ald"; printf 'Counter=$01, 0\n'; } >"$tmp/vs.ald"
printf '[PORT]\nport=1\nbaud=8192\n' >"$tmp/Dashmere.ini"

one_run() {
  local label="$1"
  rm -f "$tmp/sent.txt" "$tmp/run.csv" "$tmp/sim.out"
  "$sim" --port 1 --record "$tmp/sent.txt" "${faults[@]}" >"$tmp/sim.out" 2>"$tmp/sim.err" &
  simpid=$!
  for _ in $(seq 100); do grep -q READY "$tmp/sim.out" 2>/dev/null && break; sleep 0.1; done
  "$run" --profile "$tmp/vs.ald" --settings "$tmp/Dashmere.ini" --macro Data_Stream --seconds "$seconds" \
    --csv "$tmp/run.csv" -q 2>"$tmp/run.err" || true
  kill "$simpid" 2>/dev/null || true
  wait "$simpid" 2>/dev/null || true
  simpid=""
  local summary
  summary="$(grep -E 'exchanges?, ' "$tmp/run.err" | tail -1)"
  # Rows and record lines matched in order: the counter wraps at 256.
  awk -v label="$label" -v summary="$summary" '
    FNR == 1 { file++ }
    file == 1 && FNR == 1 { for (i = 2; i <= NF; i++) if ($i == "Counter") sc = i - 1; next }
    file == 1 { n++; counter[n] = $sc + 0; sent[n] = $1; next }
    file == 2 && FNR == 1 { m = split($0, h, ","); for (i = 1; i <= m; i++) if (h[i] ~ /^Counter/) cc = i; next }
    file == 2 {
      split($0, c, ","); k = c[cc] + 0
      while (p < n && counter[p + 1] != k) p++
      if (p >= n) { unsent++; next }
      p++; age[++rows] = c[1] - sent[p]
    }
    END {
      split(summary, w, " ")
      for (i = 1; i <= length(w); i++) {
        if (w[i] ~ /^exchanges?,$/) ex = w[i - 1]
        if (w[i] ~ /^errors?,$/) er = w[i - 1]
      }
      if (rows == 0) { printf "%-6s no rows (%s)\n", label, summary; exit }
      min = age[1]; for (i = 2; i <= rows; i++) if (age[i] < min) min = age[i]
      t = int(rows / 10); f = 0; l = 0
      for (i = 1; i <= t; i++) { f += age[i] - min; l += age[rows - t + i] - min }
      for (i = 1; i <= rows; i++) d[i] = (age[i] - min) * 1000
      for (i = 2; i <= rows; i++) { v = d[i]; j = i - 1; while (j > 0 && d[j] > v) { d[j + 1] = d[j]; j-- } d[j + 1] = v }
      p50 = d[int((rows + 1) / 2)]
      p99 = d[int(rows * 0.99) > 0 ? int(rows * 0.99) : 1]
      printf "%-6s %5d exchanges %5d failed (%5.2f %%) %5d rows; age beyond the freshest row: median %6.1f ms, p99 %6.1f, max %7.1f; mean in the first tenth %6.1f, last tenth %6.1f%s\n",
        label, ex, er, ex ? 100 * er / ex : 0, rows, p50, p99, d[rows], t ? 1000 * f / t : 0, t ? 1000 * l / t : 0,
        unsent ? "  (" unsent " rows matched no reply sent!)" : ""
    }' "$tmp/sent.txt" "$tmp/run.csv"
}

cores="$(nproc)"
echo "brivano-run --macro Data_Stream for ${seconds} s against brivano-ecmsim ${*:-(no faults)}, default time-outs (20/10/50 ms)"
one_run idle
for _ in $(seq "$cores"); do
  ( while :; do :; done ) &
  busy+=($!)
done
one_run busy
echo "(busy: $cores processes spinning, one per core, at the same priority)"
