#!/usr/bin/env bash
# The Windows build: cross-compiles the library and the terminal tools with
# mingw-w64 into build-windows/, runs their tests under Wine against the Linux
# simulator, and makes build-windows/brivano-<version>-windows-x64.zip.
#
#   scripts/build-windows.sh [--host-build DIR] [--no-tests]
#
# The tests need Linux programs of this tree too (brivano-ecmsim and the
# serial tests' terminal peer): from DIR, a Linux build folder that has them
# (scripts/test.sh passes its own), or else built here in build-windows/host.
# What is slow to make is kept in build-windows/ between runs: GoogleTest and
# muparser built for Windows from Debian's sources, the Linux programs, and a
# scratch Wine prefix.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build-windows"
host=""
tests=1
while [ $# -gt 0 ]; do
  case "$1" in
    --host-build) host="$(cd "$2" && pwd)"; shift 2 ;;
    --no-tests) tests=0; shift ;;
    *) echo "usage: $0 [--host-build DIR] [--no-tests]" >&2; exit 2 ;;
  esac
done

"$root/scripts/install-deps.sh" --windows
jobs="$(nproc)"
toolchain="$root/cmake/mingw-w64.cmake"
deps="$out/cross/install"
mkdir -p "$out/cross"

# GoogleTest from Debian's source package (googletest), once per build folder.
if [ ! -f "$deps/lib/cmake/GTest/GTestConfig.cmake" ]; then
  echo "-- GoogleTest for Windows"
  cmake -S /usr/src/googletest -B "$out/cross/googletest" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -DBUILD_GMOCK=OFF >/dev/null
  cmake --build "$out/cross/googletest" -j "$jobs" >/dev/null
  cmake --install "$out/cross/googletest" >/dev/null
fi

# The Linux programs the tests drive from the other end of the line.
host_targets=(brivano-ecmsim serlink_pty_peer)
if [ -z "$host" ]; then
  host="$out/host"
  echo "-- Linux programs for the tests ($host)"
  cmake -S "$root" -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVANO_GUI=OFF -DBRIVANO_BENCH=OFF \
    >/dev/null
  cmake --build "$host" -j "$jobs" --target "${host_targets[@]}" >/dev/null
fi

# A scratch Wine prefix in the build folder, and one wineserver kept while
# the tests run: every Wine start would cost a second otherwise.
export WINEPREFIX="$out/wine" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "-- Wine prefix ($WINEPREFIX)"
  wineboot -i >/dev/null 2>&1
fi

echo "-- Cross-build ($out)"
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DBRIVANO_GUI=OFF -DBRIVANO_BENCH=OFF -DGTest_DIR="$deps/lib/cmake/GTest" \
  -DBRIVANO_HOST_BUILD="$host" >/dev/null
cmake --build "$out" -j "$jobs"

if [ "$tests" -eq 1 ]; then
  wineserver -p </dev/null >/dev/null 2>&1 || true   # (one may run already)
  trap 'wineserver -k 2>/dev/null || true' EXIT
  # Wine's own background services start with the first program and live
  # on; started here, they hold no test's output open.
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1
  echo "-- Tests under Wine"
  ctest --test-dir "$out" --output-on-failure -j "$jobs"
fi
