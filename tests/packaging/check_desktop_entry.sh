#!/usr/bin/env bash
# The desktop entry passes desktop-file-validate (Debian: desktop-file-utils)
# and starts the installed program by name, with the installed icon.
set -euo pipefail
entry=$1
. "$(dirname "$0")/lib.sh"
command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is missing (Debian: desktop-file-utils)"
out=$(desktop-file-validate "$entry" 2>&1) || fail "$out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
grep -qx 'Exec=brivano' "$entry" || fail "Exec is not the installed program"
grep -qx 'Icon=brivano' "$entry" || fail "Icon is not the installed icon's name"
grep -qx 'Terminal=false' "$entry" || fail "Terminal is not false"
echo OK
