#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite, then builds
# and runs it again under AddressSanitizer + UndefinedBehaviorSanitizer, then
# cross-builds for Windows and runs the Windows tests under Wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"

export QT_QPA_PLATFORM=offscreen
jobs="$(nproc)"

echo "== Build and test (build-test)"
"$root/scripts/build.sh" "$root/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$root/build-test" --output-on-failure -j "$jobs"

echo "== Build and test under ASan + UBSan (build-asan)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
"$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DBRIVANO_SANITIZE=ON -DBRIVANO_BENCH=OFF
ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"

echo "== Windows: cross-build, tests under Wine, the zip (build-windows)"
# The Linux programs at the far end of the line come from build-test.
"$root/scripts/build-windows.sh" --host-build "$root/build-test"

if [ -x "$root/scripts/fuzz.sh" ]; then
  echo "== Fuzz targets: every seed, then a fixed number of runs from a fixed seed (the same work each time)"
  "$root/scripts/fuzz.sh" --brief
fi
echo "All tests passed."
