#!/usr/bin/env bash
# The Windows build: cross-compiles the library and the terminal tools with
# mingw-w64 into build-windows/, runs their tests under Wine against the Linux
# simulator, and makes build-windows/brivano-<version>-windows-x64.zip and
# the installer build-windows/brivano-<version>-windows-x64-setup.exe.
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

# muparser and utf8proc from Debian's source packages, fetched with apt-get
# through a list of source archives of the build folder's own (the system's
# apt configuration is left alone), built static for Windows.
cross_library() {   # name, CMake options...
  local name="$1"; shift
  [ -f "$out/cross/$name.done" ] && return 0
  echo "-- $name for Windows"
  local apt="$out/cross/apt"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$out/cross/src"
  if [ ! -f "$apt/sources.sources" ]; then
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      > "$apt/sources.sources"
  fi
  local opts=(-q -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt" -o "Dir::State::Lists=$apt/lists"
              -o "Dir::Cache=$apt/cache")
  ls "$apt/lists/"*Sources* >/dev/null 2>&1 || apt-get "${opts[@]}" update >/dev/null
  (cd "$out/cross/src" && apt-get "${opts[@]}" source "$name" >/dev/null 2>&1)
  local srcdir
  srcdir="$(find "$out/cross/src" -maxdepth 1 -type d -name "$name-*" | head -1)"
  cmake -S "$srcdir" -B "$out/cross/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  cmake --build "$out/cross/$name" -j "$jobs" >/dev/null
  cmake --install "$out/cross/$name" >/dev/null
  touch "$out/cross/$name.done"
}
cross_library muparser -DENABLE_OPENMP=OFF -DENABLE_SAMPLES=OFF -DENABLE_WIDE_CHAR=OFF
cross_library utf8proc -DUTF8PROC_ENABLE_TESTING=OFF

# The notices of everything the programs link in, for the zip: Debian's
# copyright files of the sources built above, of CLI11, of the MinGW-w64
# runtime (winpthreads among it) and of GCC's runtime libraries.
lic="$deps/share/licenses"
mkdir -p "$lic"
for name in muparser utf8proc; do
  src="$(find "$out/cross/src" -maxdepth 1 -type d -name "$name-*" | head -1)"
  cp "$src/debian/copyright" "$lic/$name.txt"
done
cp /usr/share/doc/libcli11-dev/copyright "$lic/CLI11.txt"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$lic/mingw-w64.txt"
cp /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright "$lic/gcc-runtime.txt"

# CLI11 is headers only: Debian's copy, where the cross-build looks.
if [ ! -d "$deps/share/cmake/CLI11" ]; then
  mkdir -p "$deps/include" "$deps/share/cmake"
  cp -r /usr/include/CLI "$deps/include/"
  cp -r /usr/share/cmake/CLI11 "$deps/share/cmake/"
fi

# The Linux programs the tests drive from the other end of the line.
host_targets=(brivano-ecmsim brivano-run serlink_pty_peer)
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
  -DBRIVANO_GUI=OFF -DBRIVANO_BENCH=OFF -DBRIVANO_WINDOWS_DEPS="$deps" \
  -DBRIVANO_HOST_BUILD="$host" >/dev/null
cmake --build "$out" -j "$jobs"
(cd "$out" && cpack -G ZIP >/dev/null)
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")"
zip="$out/brivano-$version-windows-x64.zip"
echo "-- $zip"

# The installer, from the zip's own files: unpacked into build-windows/setup,
# with the notice of NSIS (its code is in the installer and in the
# uninstaller it leaves), and the lists of files and folders the installer
# puts and the uninstaller takes away again.
stage="$out/setup"
rm -rf "$stage"
mkdir -p "$stage/files"
(cd "$stage/files" && cmake -E tar xf "$zip")
{ printf 'The installer and the uninstaller it leaves (uninstall.exe) are made with\n'
  printf 'NSIS, the Nullsoft Scriptable Install System; its licences follow, as\n'
  printf 'Debian ships them.\n\n'
  cat /usr/share/doc/nsis/copyright; } > "$stage/files/doc/licenses/NSIS.txt"
winpath() { printf '%s' "${1#./}" | tr / '\\'; }
(cd "$stage/files"
 find . -mindepth 1 -type d | LC_ALL=C sort | while read -r d; do
   printf 'SetOutPath "$INSTDIR\\%s"\n' "$(winpath "$d")"
   find "$d" -maxdepth 1 -type f | LC_ALL=C sort | while read -r f; do printf 'File "%s"\n' "$stage/files/${f#./}"; done
 done > "$stage/install.nsh"
 find . -type f | LC_ALL=C sort | while read -r f; do printf 'Delete "$INSTDIR\\%s"\n' "$(winpath "$f")"; done \
   > "$stage/uninstall.nsh"
 find . -mindepth 1 -type d | LC_ALL=C sort -r | while read -r d; do printf 'RMDir "$INSTDIR\\%s"\n' "$(winpath "$d")"; done \
   >> "$stage/uninstall.nsh")
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$out/brivano-$version-windows-x64-setup.exe" \
  -DSIZE_KB="$(du -sk "$stage/files" | cut -f1)" "$root/packaging/windows/brivano.nsi"
echo "-- $out/brivano-$version-windows-x64-setup.exe"

if [ "$tests" -eq 1 ]; then
  wineserver -p </dev/null >/dev/null 2>&1 || true   # (one may run already)
  trap 'wineserver -k 2>/dev/null || true' EXIT
  # Wine's own background services start with the first program and live
  # on; started here, they hold no test's output open.
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1
  echo "-- Tests under Wine"
  ctest --test-dir "$out" --output-on-failure -j "$jobs"
fi
