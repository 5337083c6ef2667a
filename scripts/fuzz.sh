#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang in build-fuzz and runs them,
# one after the other, each from its seed corpus in fuzz/corpus/<target>.
#
#   scripts/fuzz.sh --brief [TARGET...]        the same work on every run and machine: every seed,
#                                              then a fixed number of runs from a fixed random seed
#                                              (scripts/test.sh runs this; about a minute in all)
#   scripts/fuzz.sh --minutes N [TARGET...]    N minutes per target from a fresh random seed; the
#                                              corpus grows in fuzz/corpus-work/<target> and is
#                                              kept for the next run
#
# TARGET is a name such as fuzz_macro (or just macro); default: every target.
# Inputs that crash or fail a check are saved in fuzz/corpus-work/findings/.
# Replay one with build-fuzz/fuzz/<target> <file>.  Exits 1 when anything was found.
# Once the fault is mended, keep the input as fuzz/corpus/<target>/regress-<what>:
# every --brief run then tries it again.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
work="$root/fuzz/corpus-work"

usage() { sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }

mode=""
minutes=0
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --brief) mode=brief ;;
    --minutes) mode=minutes; minutes="${2:-}"; shift
               [[ "$minutes" =~ ^[0-9]+$ ]] && [ "$minutes" -gt 0 ] || usage ;;
    -h|--help) usage ;;
    -*) usage ;;
    *) targets+=("fuzz_${1#fuzz_}") ;;
  esac
  shift
done
[ -n "$mode" ] || usage

# clang and its fuzzer runtime (libclang-rt-14-dev) must both be there.
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
printf '#include <cstddef>\n#include <cstdint>\nextern "C" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) { return 0; }\n' >"$probe/p.cpp"
if ! command -v clang++ >/dev/null 2>&1 ||
   ! clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1; then
  echo "fuzz.sh: skipped: clang++ with the libFuzzer runtime is not installed (scripts/install-deps.sh installs clang and libclang-rt-14-dev)."
  exit 0
fi

echo "== Building the fuzz targets (build-fuzz)"
mkdir -p "$build"
(
  # Another run building the same folder at the same time waits here.
  flock 9
  if [ ! -f "$build/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DBRIVANO_FUZZ=ON -DBRIVANO_GUI=OFF \
      -DBRIVANO_TESTS=OFF -DBRIVANO_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$build" --target fuzz_all -j2 >/dev/null
) 9>"$build/.fuzz-build.lock"

if [ ${#targets[@]} -eq 0 ]; then
  for src in "$root"/fuzz/fuzz_*.cpp; do
    t="$(basename "$src" .cpp)"
    targets+=("$t")
  done
fi

run_dir_tmp=""
findings_dir="$work/findings"
mkdir -p "$findings_dir"
# --brief: a fixed random seed and a number of runs per target, about ten seconds
# each on a 2-core machine (the slower targets get fewer runs).  The same
# binary then does exactly the same: libFuzzer draws every mutation from the
# seed, reads the seeds in the order given (never by the order of a folder's
# entries, which differs between file systems), and -reload=0 and -use_cmp=0
# keep out what depends on time or on where memory lies (compared pointers
# would turn up as the operands that mutations insert; the stack's depth,
# likewise, is no feature: see fuzz/CMakeLists.txt).
brief_seed=1
declare -A brief_runs=(
  [fuzz_bytelist]=30000 [fuzz_inifile]=12000 [fuzz_macro]=40000 [fuzz_modetext]=1000000
  [fuzz_numbers]=150000 [fuzz_transact]=100000 [fuzz_values]=12000 [fuzz_logs]=20000
)
brief_default_runs=20000
if [ "$mode" = brief ]; then
  # A folder of its own per run, so that runs side by side do not share one;
  # the new inputs it gathers are thrown away.
  run_dir="$(mktemp -d "$work/brief.XXXXXX")"
  run_dir_tmp="$run_dir"
else
  seconds=$((minutes * 60))
  run_dir="$work"
fi

# Files the targets write go to a folder of this run (in memory where possible).
scratch="$(mktemp -d /dev/shm/brivano-fuzz.XXXXXX 2>/dev/null || mktemp -d)"
export BRIVANO_FUZZ_TMP="$scratch"
trap 'rm -rf "$probe" "$scratch" ${run_dir_tmp:+"$run_dir_tmp"}' EXIT

export ASAN_OPTIONS="${ASAN_OPTIONS:-}:abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-}:print_stacktrace=1:halt_on_error=1"

summary=()
failed=0
for t in "${targets[@]}"; do
  bin="$build/fuzz/$t"
  seeds="$root/fuzz/corpus/${t#fuzz_}"
  if [ ! -x "$bin" ]; then
    echo "fuzz.sh: no target $t" >&2
    exit 2
  fi
  corpus="$run_dir/${t#fuzz_}"
  mkdir -p "$corpus"
  log="$run_dir/${t#fuzz_}.log"
  common=(-max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings_dir/$t-")
  if [ "$mode" = brief ]; then
    # The seeds by name, read in place; new inputs go to the empty folder.
    list="$run_dir/${t#fuzz_}.seeds"
    : >"$list"
    if [ -d "$seeds" ]; then
      find "$seeds" -maxdepth 1 -type f | LC_ALL=C sort | paste -sd, - >"$list"
    fi
    count="$(tr ',' '\n' <"$list" | grep -c . || true)"
    runs="${brief_runs[$t]:-$brief_default_runs}"
    args=(-seed="$brief_seed" -runs="$runs" -reload=0 -use_cmp=0)
    [ "$count" -gt 0 ] && args+=(-seed_inputs=@"$list")
    echo "== $t: $runs runs from seed $brief_seed after its $count seeds"
  else
    if [ -d "$seeds" ]; then
      cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
    fi
    args=(-max_total_time="$seconds")
    echo "== $t: ${seconds}s on $(ls "$corpus" | wc -l) inputs"
  fi
  before="$(ls "$findings_dir" | wc -l)"
  rc=0
  start=$SECONDS
  "$bin" "${args[@]}" "${common[@]}" "$corpus" >"$log" 2>&1 || rc=$?
  took=$((SECONDS - start))
  after="$(ls "$findings_dir" | wc -l)"
  found=$((after - before))
  if [ "$rc" -ne 0 ] && [ "$found" -eq 0 ]; then found=1; fi

  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  units="$(sed -n 's/^stat::new_units_added: *//p' "$log" | tail -1)"
  cov0="$(sed -n 's/.*INITED cov: \([0-9]*\).*/\1/p' "$log" | head -1)"
  cov1="$(sed -n 's/.*DONE *cov: \([0-9]*\).*/\1/p' "$log" | tail -1)"
  if [ "$found" -ne 0 ]; then
    failed=1
    grep -E 'check failed|ERROR|SUMMARY|runtime error|^  [^ ]' "$log" | head -20 || true
    cp "$log" "$findings_dir/$t.log"
    echo "   log: $findings_dir/$t.log; inputs: $findings_dir/$t-*"
  fi
  # The new inputs, named by their contents: the same list means the same work.
  work_id="$(ls "$corpus" | LC_ALL=C sort | sha1sum | cut -c1-8)"
  line="$(printf '%-14s %10s executions  %4s new inputs (%s)  coverage %s -> %s  findings: %d  %ss' \
    "$t" "${execs:-?}" "${units:-?}" "$work_id" "${cov0:-?}" "${cov1:-?}" "$found" "$took")"
  echo "   $line"
  summary+=("$line")
done

echo "== Fuzz summary ($mode)"
printf '   %s\n' "${summary[@]}"
if [ "$failed" -ne 0 ]; then
  echo "Fuzzing found faults; the inputs are in $findings_dir." >&2
  exit 1
fi
