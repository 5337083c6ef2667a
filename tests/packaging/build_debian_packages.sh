#!/usr/bin/env bash
# Builds the Debian packages with CPack into OUT and unpacks them all into
# OUT/root (dpkg -x), for the checks that follow.  Nothing is installed on
# the machine itself.
set -euo pipefail
build=$1
out=$2
shift 2
expected=("$@")  # the package names
. "$(dirname "$0")/lib.sh"

rm -rf "$out"
mkdir -p "$out"
# As after a build of only the program: the manual pages and icons it would
# install are not made yet, so cpack must make them itself.
rm -f "$build"/packaging/man/*.1.gz "$build"/packaging/icons/*/brivano.png
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out/cpack" >"$out/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$out/cpack.log")"
mv "$out"/cpack/*.deb "$out"/
rm -rf "$out/cpack"

version=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_RELEASE "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")-$version"
for package in "${expected[@]}"; do
  arch=$(package_architecture "$package")
  [ -f "$out/${package}_${version}_${arch}.deb" ] || fail "no ${package}_${version}_${arch}.deb among: $(ls "$out"/*.deb)"
done
debs=("$out"/*.deb)
[ ${#debs[@]} -eq ${#expected[@]} ] || fail "expected ${expected[*]}, got: ${debs[*]}"

for deb in "${debs[@]}"; do
  dpkg -x "$deb" "$out/root"
done
echo "${debs[*]##*/}: built and unpacked into $out/root"
