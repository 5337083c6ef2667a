#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need.
# Quick when everything is already there.  With --windows, also what the
# Windows cross-build and its tests under Wine need (scripts/build-windows.sh).
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  socat xvfb xauth x11-utils imagemagick
  desktop-file-utils librsvg2-bin groff-base
  fonts-liberation fonts-dejavu-core
  dpkg-dev file lintian appstream
  libcli11-dev libncurses-dev libmuparser-dev libutf8proc-dev tmux
  # Qt Charts for the dashboard; its CMake files need Qt OpenGL's and do not pull them in.
  qt6-charts-dev libqt6opengl6-dev
)

# The Windows build: the mingw-w64 compiler with the posix thread model,
# Wine to run the tests, GoogleTest's source to build for Windows, and NSIS
# for the installer.
WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 googletest nsis
)
if [ "${1:-}" = "--windows" ]; then
  PACKAGES+=("${WINDOWS_PACKAGES[@]}")
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
