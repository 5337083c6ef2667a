#!/usr/bin/env bash
# Makes docs/screenshots/watch.png: brivano-run --watch with the example
# profile against the simulated module, after a minute of its drive cycle,
# as tmux shows it, drawn from its text (scripts/pane-png.sh).
#   scripts/watch-screenshot.sh [BUILD_FOLDER] [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
seconds=${2:-60}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The tmux check of the values' rows runs the view and keeps the screen.
VALUES_HOLD=$seconds VALUES_PANE_OUT="$tmp/pane.txt" "$here/tests/run_values/watch_values_tmux.sh" \
    "$build/tools/run/brivano-run" "$build/tools/ecmsim/brivano-ecmsim" "$here/packaging/examples/vs.ald"
"$here/scripts/pane-png.sh" "$tmp/pane.txt" "$here/docs/screenshots/watch.png" 116
echo "docs/screenshots/watch.png"
