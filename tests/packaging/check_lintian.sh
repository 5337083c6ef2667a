#!/usr/bin/env bash
# lintian, Debian's package checker, on every package build_debian_packages.sh
# made: no error and no warning.  A tag a package overrides must say why, on
# the comment line above the override.
set -euo pipefail
out=$1
. "$(dirname "$0")/lib.sh"
command -v lintian >/dev/null || fail "lintian is missing (Debian: lintian)"

debs=("$out"/*.deb)
[ -f "${debs[0]}" ] || fail "no packages in $out"
# One run over all the packages: lintian's start-up is most of its time.
status=0
lintian --fail-on error,warning "${debs[@]}" >"$scratch/lintian.log" 2>&1 || status=$?
if grep -qE '^[EW]: ' "$scratch/lintian.log" || [ "$status" -ne 0 ]; then
  cat "$scratch/lintian.log" >&2
  fail "lintian found the problems above (status $status)"
fi

for overrides in "$out"/root/usr/share/lintian/overrides/*; do
  [ -e "$overrides" ] || continue
  awk -v file="$overrides" '
    /^#/ { reason = 1; next }
    /^[[:space:]]*$/ { reason = 0; next }
    { if (!reason) { print file ": no reason given for: " $0; bad = 1 } reason = 0 }
    END { exit bad }' "$overrides" >&2 || fail "overrides without a reason (above)"
done
echo "lintian: no errors or warnings in ${debs[*]##*/}"
