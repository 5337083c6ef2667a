#!/usr/bin/env bash
# The manual pages format without a single groff warning, each names the
# licence, and the program's page says where its files live and how ports
# map to devices.
set -euo pipefail
man_dir=$1
. "$(dirname "$0")/lib.sh"
for page in "$man_dir"/*.1; do
  warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed on $page: $warnings"
  [ -z "$warnings" ] || fail "$page: $warnings"
  # Plain text, long lines, so that no phrase is broken across lines.
  text=$(groff -man -Tascii -rLL=400n -P-cbou "$page")
  for phrase in 'COPYRIGHT' 'Copyright (C) 2026 The Brivano authors.' 'MIT licence'; do
    grep -qF -- "$phrase" <<<"$text" || fail "$(basename "$page") does not say: $phrase"
  done
  # The copyright section comes before SEE ALSO, as manual pages order them.
  sections=$(grep -E '^(COPYRIGHT|SEE ALSO)$' <<<"$text" | xargs)
  case "$sections" in "COPYRIGHT"|"COPYRIGHT SEE ALSO") ;; *) fail "$(basename "$page"): sections in the order: $sections" ;; esac
done
text=$(groff -man -Tascii -rLL=400n -P-cbou "$man_dir/brivano.1")
for phrase in 'Dashmere.ini' 'vs.ald' 'working directory' 'home folder' \
  'ports/comN' '/dev/ttyUSB0' '/dev/ttyS0' 'XDG_CONFIG_HOME' 'ln -s /dev/ttyUSB0 ~/.config/brivano/ports/com1'; do
  grep -qF -- "$phrase" <<<"$text" || fail "brivano(1) does not say: $phrase"
done
echo OK
