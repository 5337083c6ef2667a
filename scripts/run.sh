#!/usr/bin/env bash
# Installs what is missing, builds Brivano and starts it in the current folder
# (its settings and profile live in the working directory).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVANO_TESTS=OFF -DBRIVANO_BENCH=OFF >/dev/null
cmake --build "$root/build" --target brivano brivano-ecmsim -j "$(nproc)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Brivano is built (build/program/brivano), but there is no display to show its window on."
  echo "Run it from a desktop session, or under Xvfb: xvfb-run -a $root/build/program/brivano"
  exit 1
fi
exec "$root/build/program/brivano"
