#!/usr/bin/env bash
# A desktop entry passes desktop-file-validate (Debian: desktop-file-utils)
# and starts the installed program by name, with the installed icon; the
# media types it opens are the ones its shared-mime-info file declares.
set -euo pipefail
entry=$1
program=$2
mime=${3:-}  # the program's shared-mime-info file, when it opens files
. "$(dirname "$0")/lib.sh"
command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is missing (Debian: desktop-file-utils)"
out=$(desktop-file-validate "$entry" 2>&1) || fail "$out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
grep -qE "^Exec=$program( %[fF])?$" "$entry" || fail "Exec is not the installed program $program"
grep -qx "Icon=$program" "$entry" || fail "Icon is not the installed icon's name"
grep -qx 'Terminal=false' "$entry" || fail "Terminal is not false"
if [ -n "$mime" ]; then
  grep -q '^Exec=.* %[fF]$' "$entry" || fail "Exec passes no file to the program"
  declared=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$mime" | sort | xargs)
  opened=$(sed -n 's/^MimeType=//p' "$entry" | tr ';' '\n' | sed '/^$/d' | sort | xargs)
  [ -n "$declared" ] || fail "$mime declares no media type"
  [ "$declared" = "$opened" ] || fail "the entry opens \"$opened\", the MIME file declares \"$declared\""
  command -v xmllint >/dev/null && { xmllint --noout "$mime" || fail "$mime is not well-formed XML"; }
fi
echo OK
