#!/usr/bin/env bash
# Makes docs/screenshots/stream.png: brivano-run --stream A274 --watch against
# the simulator playing the LT1's stream with codes 14 and 33 set, as tmux
# shows it, drawn from its text (scripts/pane-png.sh).
#   scripts/stream-screenshot.sh [BUILD_FOLDER] [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
seconds=${2:-30}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The tmux check of the stream's view runs it and keeps the screen.
STREAM_HOLD=$seconds STREAM_PANE_OUT="$tmp/pane.txt" "$here/tests/ecmsim/stream_watch_tmux.sh" \
    "$build/tools/run/brivano-run" "$build/tools/ecmsim/brivano-ecmsim"
"$here/scripts/pane-png.sh" "$tmp/pane.txt" "$here/docs/screenshots/stream.png" 116
echo "docs/screenshots/stream.png"
