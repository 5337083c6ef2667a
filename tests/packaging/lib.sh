# Shared by the packaging checks: failing with a reason, a scratch folder that
# goes away, and starting an installed Brivano on a private X server.

checks_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A scratch folder, removed on exit together with any process we started.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/brivano-packaging.XXXXXX")
started_pids=()
cleanup() {
  local pid
  for pid in "${started_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$scratch"
}
trap cleanup EXIT

# Polls a command until it succeeds, for up to 30 s: a bound against a hang.
wait_until() {  # command...
  local i
  for i in $(seq 300); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# The Debian architecture a package is built for: the stream profiles are
# data and go to every architecture alike.
package_architecture() {  # package
  case "$1" in
    brivano-streams) echo all ;;
    *) dpkg --print-architecture ;;
  esac
}

expect_files() {  # root path...
  local root=$1 f
  shift
  for f in "$@"; do
    [ -e "$root/$f" ] || fail "$f is not installed (under $root)"
  done
}

# The installed program finds libserlink.so.1 in its own tree, through a
# RUNPATH relative to itself: not in the build tree, not through LD_LIBRARY_PATH.
expect_own_library() {  # program libdir
  local program=$1 libdir=$2 runpath resolved
  runpath=$(readelf -d "$program" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  case "$runpath" in
    '$ORIGIN/'*) ;;
    *) fail "$program has the RUNPATH \"$runpath\", not one relative to itself" ;;
  esac
  expect_soname_link "$program"
  resolved=$(env -u LD_LIBRARY_PATH ldd "$program" | sed -n 's/^[[:space:]]*libserlink\.so\.1 => \([^ ]*\).*/\1/p')
  [ -n "$resolved" ] || fail "$program does not find libserlink.so.1: $(env -u LD_LIBRARY_PATH ldd "$program")"
  [ "$(realpath "$resolved")" = "$(realpath "$libdir/libserlink.so.1")" ] ||
    fail "$program loads $resolved instead of $libdir/libserlink.so.1"
}

# A binary that uses libserlink names it by its soname, so that it keeps
# working with any 1.x library and never needs the development link.
expect_soname_link() {  # binary
  local needed
  needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(libserlink[^]]*\)\].*/\1/p')
  [ -z "$needed" ] || [ "$needed" = libserlink.so.1 ] || fail "$1 needs $needed, not the soname libserlink.so.1"
}

# The installed library: the soname link, the real file and the soname inside.
expect_versioned_library() {  # libdir
  local libdir=$1 soname
  [ -L "$libdir/libserlink.so.1" ] || fail "$libdir/libserlink.so.1 is not a link to the library"
  [ -f "$(realpath "$libdir/libserlink.so.1")" ] || fail "$libdir/libserlink.so.1 points at nothing"
  soname=$(readelf -d "$libdir/libserlink.so.1" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = libserlink.so.1 ] || fail "the library's soname is \"$soname\", not libserlink.so.1"
}

# Builds the C example against an installed serlink with nothing but
# pkg-config, then lets it send a frame through a pseudo-terminal mapped as
# port 1 (the far end echoes) and read it back.  sysroot: the folder the
# installed /usr lives in, or empty for an install under its own prefix.
expect_serlink_example() {  # pkgconfig-dir libdir [sysroot]
  local pcdir=$1 libdir=$2 sysroot=${3:-} flags out
  local example work
  example="$checks_dir/serlink_example.c"
  work=$(mktemp -d "$scratch/example.XXXXXX")
  mkdir -p "$work/config/brivano/ports"
  # Only the installed serlink.pc, never one of this machine's.
  local pc_env=(PKG_CONFIG_PATH="$pcdir" PKG_CONFIG_LIBDIR=/nonexistent)
  [ -z "$sysroot" ] || pc_env+=(PKG_CONFIG_SYSROOT_DIR="$sysroot")
  flags=$(env "${pc_env[@]}" pkg-config --cflags --libs serlink 2>&1) || fail "pkg-config does not know serlink: $flags"
  # shellcheck disable=SC2086
  cc -std=c99 -Wall -Wextra -pedantic -Werror ${BRIVANO_EXAMPLE_CFLAGS:-} -o "$work/example" "$example" $flags 2>"$work/cc.log" ||
    fail "the example does not build with \"$flags\": $(cat "$work/cc.log")"
  expect_soname_link "$work/example"
  grep -q 'NEEDED.*\[libserlink\.so\.1\]' <<<"$(readelf -d "$work/example")" || fail "the example does not link libserlink.so.1"

  # The far end: socat holds the pty's other side and echoes through cat.
  socat pty,raw,echo=0,link="$work/pty" system:cat 2>"$work/socat.log" &
  started_pids+=($!)
  wait_until test -e "$work/pty" || fail "socat made no pseudo-terminal: $(cat "$work/socat.log")"
  ln -s "$work/pty" "$work/config/brivano/ports/com1"

  out=$(XDG_CONFIG_HOME="$work/config" LD_LIBRARY_PATH="$libdir" timeout 60 "$work/example" 2>&1) ||
    fail "the example failed: $out"
  [ "$out" = "$work/config/brivano/ports/com1: 5 bytes sent and read back" ] || fail "the example said: $out"
  echo "C example against serlink.pc ($flags): $out"
}

# Starts the program under Xvfb in a working folder of its own, waits until
# its main window (by default "Brivano") is mapped, then ends it.  The waits
# are bounds against a hang, not speed checks.
expect_main_window() {  # program [title]
  local program=$1 title=${2:-Brivano} work="$scratch/work-$RANDOM" xdir="$scratch/x-$RANDOM" display i
  mkdir -p "$work" "$xdir/runtime" "$xdir/config"
  chmod 700 "$xdir/runtime"

  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$xdir/display" 2>"$xdir/xvfb.log" &
  started_pids+=($!)
  wait_until test -s "$xdir/display" || fail "Xvfb did not start: $(cat "$xdir/xvfb.log")"
  display=":$(head -n1 "$xdir/display")"

  (cd "$work" && exec env -u LD_LIBRARY_PATH -u QT_PLUGIN_PATH DISPLAY="$display" QT_QPA_PLATFORM=xcb \
      HOME="$work" XDG_CONFIG_HOME="$xdir/config" XDG_RUNTIME_DIR="$xdir/runtime" \
      "$program" >"$xdir/out" 2>"$xdir/err") &
  local pid=$!
  started_pids+=("$pid")

  local shown=""
  for i in $(seq 600); do
    if ! kill -0 "$pid" 2>/dev/null; then
      local status=0
      wait "$pid" || status=$?
      fail "the program ended (status $status) before its window showed: $(cat "$xdir/err" "$xdir/out")"
    fi
    if DISPLAY="$display" xwininfo -name "$title" 2>/dev/null | grep -q 'Map State: IsViewable'; then
      shown=yes
      break
    fi
    sleep 0.1
  done
  [ -n "$shown" ] || fail "no window named $title was mapped: $(DISPLAY="$display" xwininfo -root -tree 2>&1 | head -20)"
  kill -0 "$pid" 2>/dev/null || fail "the program ended right after showing its window"
  echo "main window shown: $(DISPLAY="$display" xwininfo -root -tree | grep -F "\"$title\"" | head -1)"

  kill "$pid"
  wait "$pid" 2>/dev/null || true
  if grep -E -i 'error while loading shared libraries|could not load the qt platform plugin|AddressSanitizer|runtime error:|QObject::connect|segmentation fault' \
      "$xdir/err" "$xdir/out" >&2; then
    fail "the program printed the lines above"
  fi
}
