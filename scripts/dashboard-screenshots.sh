#!/usr/bin/env bash
# Makes docs/screenshots/dashboard-live.png and dashboard-drive.png: the
# dashboard with the LT1 stream profile against the simulated module (two
# trouble codes set) after SECONDS of its drive cycle, recording, then that
# recording played back, under Xvfb.
#   scripts/dashboard-screenshots.sh [BUILD_FOLDER] [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
seconds=${2:-90}
tmp=$(mktemp -d)
sim=""
cleanup() {
  if [ -n "$sim" ]; then
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# A private port map: the module is port 1 for these pictures only.
export XDG_CONFIG_HOME="$tmp/config"
"$build/tools/ecmsim/brivano-ecmsim" --port 1 --stream A274 --code 14 --code 33 >"$tmp/sim.out" 2>"$tmp/sim.err" &
sim=$!
for _ in $(seq 100); do
  grep -qx READY "$tmp/sim.out" && break
  sleep 0.1
done
grep -qx READY "$tmp/sim.out" || { echo "the simulator did not start: $(cat "$tmp/sim.err")" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1400x1000x24" env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$tmp" \
  "$build/tests/dashboard/dashboard_screenshots" "$here/docs/screenshots" "$seconds"
# The fuel-trim table of a drive played back, recorded once the engine is
# warm and its trims move (the module's closed loop).
xvfb-run -a -s "-screen 0 1400x1000x24" env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$tmp" \
  "$build/tests/dashboard/dashboard_desk_screenshots" "$tmp/desk" 330
cp "$tmp/desk/dashboard-cells.png" "$here/docs/screenshots/"
echo "docs/screenshots/dashboard-live.png docs/screenshots/dashboard-drive.png docs/screenshots/dashboard-cells.png"
