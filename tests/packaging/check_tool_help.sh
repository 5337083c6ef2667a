#!/usr/bin/env bash
# A tool of brivano-tools starts from the unpacked package and shows its help.
# Exit status 77 (skipped) when this tree does not build the tool.
set -euo pipefail
out=$1
tool=$2
built=$3  # 1 when the tree builds the tool
. "$(dirname "$0")/lib.sh"
if [ "$built" != 1 ]; then
  echo "SKIPPED: $tool is not built in this tree, so brivano-tools does not hold it yet"
  exit 77
fi
program="$out/root/usr/bin/$tool"
[ -x "$program" ] || fail "brivano-tools does not hold $tool"
help=$(cd "$scratch" && env -u LD_LIBRARY_PATH "$program" --help 2>&1) || fail "$tool --help failed: $help"
grep -q "$tool" <<<"$help" || fail "$tool --help does not name the program: $help"
echo "$help"
