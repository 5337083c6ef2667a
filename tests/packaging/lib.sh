# Shared by the packaging checks: failing with a reason, a scratch folder that
# goes away, and starting an installed Brivano on a private X server.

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

expect_files() {  # root path...
  local root=$1 f
  shift
  for f in "$@"; do
    [ -e "$root/$f" ] || fail "$f is not installed (under $root)"
  done
}

# The installed program finds libserlink.so in its own tree, through a
# RUNPATH relative to itself: not in the build tree, not through LD_LIBRARY_PATH.
expect_own_library() {  # program libdir
  local program=$1 libdir=$2 runpath resolved
  runpath=$(readelf -d "$program" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  case "$runpath" in
    '$ORIGIN/'*) ;;
    *) fail "$program has the RUNPATH \"$runpath\", not one relative to itself" ;;
  esac
  resolved=$(env -u LD_LIBRARY_PATH ldd "$program" | sed -n 's/^[[:space:]]*libserlink\.so => \([^ ]*\).*/\1/p')
  [ -n "$resolved" ] || fail "$program does not find libserlink.so: $(env -u LD_LIBRARY_PATH ldd "$program")"
  [ "$(realpath "$resolved")" = "$(realpath "$libdir/libserlink.so")" ] ||
    fail "$program loads $resolved instead of $libdir/libserlink.so"
}

# Starts the program under Xvfb in a working folder of its own, waits until
# its main window "Brivano" is mapped, then ends it.  The waits are bounds
# against a hang, not speed checks.
expect_main_window() {  # program
  local program=$1 work="$scratch/work" xdir="$scratch/x" display i
  mkdir -p "$work" "$xdir/runtime" "$xdir/config"
  chmod 700 "$xdir/runtime"

  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$xdir/display" 2>"$xdir/xvfb.log" &
  started_pids+=($!)
  for i in $(seq 300); do
    [ -s "$xdir/display" ] && break
    sleep 0.1
  done
  [ -s "$xdir/display" ] || fail "Xvfb did not start: $(cat "$xdir/xvfb.log")"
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
    if DISPLAY="$display" xwininfo -name Brivano 2>/dev/null | grep -q 'Map State: IsViewable'; then
      shown=yes
      break
    fi
    sleep 0.1
  done
  [ -n "$shown" ] || fail "no window named Brivano was mapped: $(DISPLAY="$display" xwininfo -root -tree 2>&1 | head -20)"
  kill -0 "$pid" 2>/dev/null || fail "the program ended right after showing its window"
  echo "main window shown: $(DISPLAY="$display" xwininfo -root -tree | grep -F '"Brivano"' | head -1)"

  kill "$pid"
  wait "$pid" 2>/dev/null || true
  if grep -E -i 'error while loading shared libraries|could not load the qt platform plugin|AddressSanitizer|runtime error:|QObject::connect|segmentation fault' \
      "$xdir/err" "$xdir/out" >&2; then
    fail "the program printed the lines above"
  fi
}
