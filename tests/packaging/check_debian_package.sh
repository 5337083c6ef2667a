#!/usr/bin/env bash
# Builds the Debian package with CPack, checks its control fields and
# contents, unpacks it into a scratch root and starts the program from there
# until its main window shows.  Nothing is installed on the machine itself.
set -euo pipefail
build=$1
with_window=$2  # 1 when the program was built
. "$(dirname "$0")/lib.sh"

cd "$scratch"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$scratch/cpack.log")"
debs=("$scratch"/pkg/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, got: ${debs[*]}"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = brivano ] || fail "Package is $(field Package)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is $(field Architecture)"
case "$(field Section)" in electronics|devel) ;; *) fail "Section is $(field Section)" ;; esac
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"

# Every dependency is declared and can be met: each group names a package
# installed here (the program ran here) in a version the relation allows.
depends=$(field Depends)
[ -n "$depends" ] || fail "no Depends"
case "$depends" in *libserlink*) fail "depends on its own library: $depends" ;; esac
if [ "$with_window" = 1 ]; then
  case "$depends" in *libqt6widgets6*) ;; *) fail "Depends misses Qt Widgets: $depends" ;; esac
fi
case "$depends" in *libc6*) ;; *) fail "Depends misses libc6: $depends" ;; esac
IFS=',' read -ra groups <<<"$depends"
for group in "${groups[@]}"; do
  met=""
  IFS='|' read -ra alternatives <<<"$group"
  for alt in "${alternatives[@]}"; do
    name=$(echo "$alt" | sed 's/(.*//; s/:.*//' | xargs)
    relation=$(echo "$alt" | sed -n 's/.*(\([<>=]*\) *\([^)]*\)).*/\1 \2/p')
    installed=$(dpkg-query -W -f='${Status} ${Version}\n' "$name" 2>/dev/null | sed -n 's/^install ok installed //p' | head -n1)
    [ -n "$installed" ] || continue
    if [ -n "$relation" ]; then
      set -- $relation
      op=$1 wanted=$2
      case "$op" in '>=') op=ge ;; '<=') op=le ;; '>>') op=gt ;; '<<') op=lt ;; '=') op=eq ;; esac
      dpkg --compare-versions "$installed" "$op" "$wanted" || continue
    fi
    met=yes
  done
  [ -n "$met" ] || fail "dependency not met on this machine: $group"
done

# Contents: only under /usr, in the standard places, nothing from the build.
dpkg-deb -c "$deb" | awk '{print $6}' >"$scratch/contents"
if grep -v -E '^\./usr/(|bin/.*|lib/.*|share/(|applications/.*|icons/.*|man/.*|doc/.*))$' "$scratch/contents" >&2; then
  fail "files outside the standard places (above)"
fi
if grep -E '(_tests?|bench|\.a|\.h)$' "$scratch/contents" >&2; then
  fail "build or test files in the package (above)"
fi

root="$scratch/root"
dpkg -x "$deb" "$root"
expect_files "$root" usr/bin/brivano-ecmsim usr/bin/brivano-alb2bin usr/lib/libserlink.so \
  usr/share/applications/brivano.desktop usr/share/icons/hicolor/scalable/apps/brivano.svg \
  usr/share/man/man1/brivano.1.gz usr/share/doc/brivano/guide.md
desktop-file-validate "$root/usr/share/applications/brivano.desktop" || fail "the installed desktop entry is not valid"

if [ "$with_window" = 1 ]; then
  expect_files "$root" usr/bin/brivano
  expect_own_library "$root/usr/bin/brivano" "$root/usr/lib"
  expect_main_window "$root/usr/bin/brivano"
fi
echo "$(basename "$deb"): OK"
