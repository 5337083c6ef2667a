#!/usr/bin/env bash
# cmake --install into a scratch prefix: everything lands in its standard
# place, the programs find libserlink.so.1 there, the tools run from there,
# and a C program builds against the installed serlink.pc.
set -euo pipefail
build=$1
with_window=$2  # 1 when the program was built
with_dashboard=${3:-0}  # 1 when the dashboard was built
. "$(dirname "$0")/lib.sh"

prefix="$scratch/usr"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || fail "cmake --install failed: $(cat "$scratch/install.log")"

libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
expect_files "$prefix" bin/brivano-ecmsim bin/brivano-alb2bin bin/brivano-run bin/brivano-ports \
  "$libdir/libserlink.so.1" "$libdir/libserlink.so" "$libdir/pkgconfig/serlink.pc" include/serlink.h \
  share/man/man1/brivano-ecmsim.1.gz share/man/man1/brivano-alb2bin.1.gz share/man/man1/brivano-run.1.gz \
  share/man/man1/brivano-ports.1.gz \
  share/doc/brivano/guide.md share/doc/brivano/examples/vs.ald share/doc/brivano/LICENSE share/doc/brivano/CHANGELOG.md
# Every stream profile of the source tree.
for stream in "$(dirname "$0")"/../../streams/*.ald; do
  expect_files "$prefix" "share/brivano/streams/$(basename "$stream")"
done
expect_versioned_library "$prefix/$libdir"
[ "$(readlink "$prefix/$libdir/libserlink.so")" = libserlink.so.1 ] || fail "libserlink.so does not point at libserlink.so.1"
# What only the Debian packages carry stays out of a plain install.
if find "$prefix" -name copyright -o -name 'changelog*.gz' -o -path '*/lintian/*' | grep . >&2; then
  fail "Debian package files in a plain install (above)"
fi

if [ "$with_window" = 1 ]; then
  expect_files "$prefix" bin/brivano share/applications/brivano.desktop share/icons/hicolor/scalable/apps/brivano.svg \
    share/metainfo/org.example.brivano.metainfo.xml share/man/man1/brivano.1.gz
  if [ -d "$build/packaging/icons" ]; then
    expect_files "$prefix" share/icons/hicolor/48x48/apps/brivano.png share/icons/hicolor/256x256/apps/brivano.png
  fi
fi

if [ "$with_dashboard" = 1 ]; then
  expect_files "$prefix" bin/brivano-dashboard share/applications/brivano-dashboard.desktop \
    share/icons/hicolor/scalable/apps/brivano-dashboard.svg share/mime/packages/brivano-dashboard.xml \
    share/metainfo/org.example.brivano.dashboard.metainfo.xml share/man/man1/brivano-dashboard.1.gz
  if [ -d "$build/packaging/icons" ]; then
    expect_files "$prefix" share/icons/hicolor/48x48/apps/brivano-dashboard.png \
      share/icons/hicolor/256x256/apps/brivano-dashboard.png
  fi
fi

# Every program that uses the library finds it in the prefix by its soname.
for program in "$prefix"/bin/*; do
  expect_soname_link "$program"
  if grep -q 'NEEDED.*libserlink' <<<"$(readelf -d "$program")"; then
    expect_own_library "$program" "$prefix/$libdir"
  fi
done

# The installed tools start from the prefix.
cd "$scratch"
version=$(env -u LD_LIBRARY_PATH "$prefix/bin/brivano-alb2bin" --version) || fail "brivano-alb2bin --version failed"
case "$version" in "brivano-alb2bin "[0-9]*) ;; *) fail "brivano-alb2bin --version said: $version" ;; esac
# Whole outputs are read before matching: grep -q ending a pipe early would
# cut the writer off with SIGPIPE, a failure under pipefail.
help=$(env -u LD_LIBRARY_PATH "$prefix/bin/brivano-ecmsim" --help) || fail "brivano-ecmsim --help failed"
grep -q '^Usage: brivano-ecmsim' <<<"$help" ||
  fail "brivano-ecmsim --help from the prefix did not show its usage"

# The terminal tools carry no Qt.
for tool in brivano-run brivano-ports; do
  if env -u LD_LIBRARY_PATH ldd "$prefix/bin/$tool" | grep -qi 'libQt'; then
    fail "$tool links Qt: $(env -u LD_LIBRARY_PATH ldd "$prefix/bin/$tool" | grep -i libQt)"
  fi
done
version=$(env -u LD_LIBRARY_PATH "$prefix/bin/brivano-run" --version) || fail "brivano-run --version failed"
case "$version" in "brivano-run "[0-9]*) ;; *) fail "brivano-run --version said: $version" ;; esac

for page in "$prefix"/share/man/man1/*.1.gz; do
  text=$(zcat "$page") || fail "$page is not readable"
  [[ "$text" == .TH\ * ]] || fail "$page holds no manual page"
done

# serlink.pc names this prefix, chosen at install time, not the configured one.
expect_serlink_example "$prefix/$libdir/pkgconfig" "$prefix/$libdir"
echo "installed under $prefix: OK"
