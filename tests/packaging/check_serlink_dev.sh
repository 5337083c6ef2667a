#!/usr/bin/env bash
# A C program built against the unpacked libserlink-dev with nothing but
# pkg-config opens a pseudo-terminal as port 1 and sends a frame through it.
set -euo pipefail
out=$1
. "$(dirname "$0")/lib.sh"
root="$out/root"
libdir="$root/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
expect_serlink_example "$libdir/pkgconfig" "$libdir" "$root"
