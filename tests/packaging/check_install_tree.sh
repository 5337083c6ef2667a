#!/usr/bin/env bash
# cmake --install into a scratch prefix: everything lands in its standard
# place, the programs find libserlink.so there, and the tools run from there.
set -euo pipefail
build=$1
with_window=$2  # 1 when the program was built
. "$(dirname "$0")/lib.sh"

prefix="$scratch/usr"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || fail "cmake --install failed: $(cat "$scratch/install.log")"

libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
expect_files "$prefix" bin/brivano-ecmsim bin/brivano-alb2bin bin/brivano-run "$libdir/libserlink.so" \
  share/applications/brivano.desktop share/icons/hicolor/scalable/apps/brivano.svg \
  share/man/man1/brivano.1.gz share/man/man1/brivano-ecmsim.1.gz share/man/man1/brivano-alb2bin.1.gz \
  share/man/man1/brivano-run.1.gz \
  share/doc/brivano/guide.md share/doc/brivano/examples/vs.ald
if [ -d "$build/packaging/icons" ]; then
  expect_files "$prefix" share/icons/hicolor/48x48/apps/brivano.png share/icons/hicolor/256x256/apps/brivano.png
fi

if [ "$with_window" = 1 ]; then
  expect_files "$prefix" bin/brivano
  expect_own_library "$prefix/bin/brivano" "$prefix/$libdir"
fi

# The installed tools start from the prefix.
cd "$scratch"
version=$(env -u LD_LIBRARY_PATH "$prefix/bin/brivano-alb2bin" --version) || fail "brivano-alb2bin --version failed"
case "$version" in "brivano-alb2bin "[0-9]*) ;; *) fail "brivano-alb2bin --version said: $version" ;; esac
env -u LD_LIBRARY_PATH "$prefix/bin/brivano-ecmsim" --help | grep -q '^Usage: brivano-ecmsim' ||
  fail "brivano-ecmsim --help from the prefix did not show its usage"

# The terminal front end finds the serial library and carries no Qt.
expect_own_library "$prefix/bin/brivano-run" "$prefix/$libdir"
if env -u LD_LIBRARY_PATH ldd "$prefix/bin/brivano-run" | grep -qi 'libQt'; then
  fail "brivano-run links Qt: $(env -u LD_LIBRARY_PATH ldd "$prefix/bin/brivano-run" | grep -i libQt)"
fi
version=$(env -u LD_LIBRARY_PATH "$prefix/bin/brivano-run" --version) || fail "brivano-run --version failed"
case "$version" in "brivano-run "[0-9]*) ;; *) fail "brivano-run --version said: $version" ;; esac

for page in brivano brivano-ecmsim brivano-alb2bin brivano-run; do
  zcat "$prefix/share/man/man1/$page.1.gz" | head -n1 | grep -q '^\.TH ' || fail "$page.1.gz holds no manual page"
done
echo "installed under $prefix: OK"
