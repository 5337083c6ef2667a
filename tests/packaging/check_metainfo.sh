#!/usr/bin/env bash
# The AppStream metadata passes appstreamcli validate (pedantic, without
# fetching its addresses) and carries what software centres show.
set -euo pipefail
metainfo=$1
program=$2   # the program it describes
license=$3   # its project licence
. "$(dirname "$0")/lib.sh"
command -v appstreamcli >/dev/null || fail "appstreamcli is missing (Debian: appstream)"
out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
for element in "<project_license>$license</project_license>" \
    "<launchable type=\"desktop-id\">$program.desktop</launchable>" \
    '<screenshot type="default">' '<description>' "<binary>$program</binary>"; do
  grep -qF -- "$element" "$metainfo" || fail "$(basename "$metainfo") misses $element"
done
grep -q '<image>https://[^<]*\.png</image>' "$metainfo" || fail "no screenshot image address"
echo "$out"
