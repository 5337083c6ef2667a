#!/usr/bin/env bash
# The Debian packages that build_debian_packages.sh made: control fields,
# dependencies, contents, the copyright and changelogs, the library by its
# soname; then, from the unpacked root, the window until it shows and the
# tools, none of which may load Qt.
set -euo pipefail
out=$1
with_window=$2  # 1 when the program was built
with_dashboard=$3  # 1 when the dashboard was built
shift 3
tools=("$@")    # the command-line tools this tree builds
. "$(dirname "$0")/lib.sh"

root="$out/root"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir="$root/usr/lib/$multiarch"
debs=("$out"/*.deb)
version=$(dpkg-deb -f "${debs[0]}" Version)

declare -A section=([libserlink1]=libs [libserlink-dev]=libdevel [brivano]=electronics [brivano-tools]=electronics
  [brivano-streams]=electronics [brivano-dashboard]=electronics)
# The files each package must hold (relative to /), beyond its copyright and changelogs.
declare -A holds=(
  [libserlink1]="usr/lib/$multiarch/libserlink.so.1"
  [libserlink-dev]="usr/include/serlink.h usr/lib/$multiarch/libserlink.so usr/lib/$multiarch/pkgconfig/serlink.pc"
  [brivano]="usr/bin/brivano usr/share/applications/brivano.desktop usr/share/icons/hicolor/scalable/apps/brivano.svg
    usr/share/metainfo/org.example.brivano.metainfo.xml usr/share/man/man1/brivano.1.gz
    usr/share/doc/brivano/guide.md usr/share/doc/brivano/examples/vs.ald"
  [brivano-tools]="usr/share/doc/brivano-tools/guide.md usr/share/doc/brivano-tools/examples/vs.ald"
  [brivano-streams]=""
  [brivano-dashboard]="usr/bin/brivano-dashboard usr/share/applications/brivano-dashboard.desktop
    usr/share/icons/hicolor/scalable/apps/brivano-dashboard.svg usr/share/mime/packages/brivano-dashboard.xml
    usr/share/metainfo/org.example.brivano.dashboard.metainfo.xml usr/share/man/man1/brivano-dashboard.1.gz
    usr/share/doc/brivano-dashboard/guide.md usr/share/doc/brivano-dashboard/examples/vs.ald"
)
for tool in "${tools[@]}"; do
  holds[brivano-tools]+=" usr/bin/$tool"
done
# Every stream profile of the source tree.
for stream in "$(dirname "$0")"/../../streams/*.ald; do
  holds[brivano-streams]+=" usr/share/brivano/streams/$(basename "$stream")"
done

# Every dependency group can be met: our own packages at exactly this
# version (an architecture-independent one at least this version), anything
# else by a package installed here in a version the relation allows.
expect_met() {  # depends
  local group alt name relation installed op wanted met
  IFS=',' read -ra groups <<<"$1"
  for group in "${groups[@]}"; do
    met=""
    IFS='|' read -ra alternatives <<<"$group"
    for alt in "${alternatives[@]}"; do
      name=$(echo "$alt" | sed 's/(.*//; s/:.*//' | xargs)
      relation=$(echo "$alt" | sed -n 's/.*(\([<>=]*\) *\([^)]*\)).*/\1 \2/p')
      if [ "$(package_architecture "$name")" = all ] && [ -n "${section[$name]:-}" ]; then
        [ "$relation" = ">= $version" ] || fail "$name is not asked for at this version or later ($version): $group"
        met=yes
        continue
      fi
      if [ -n "${section[$name]:-}" ]; then
        [ "$relation" = "= $version" ] || fail "$name is not pinned to this version ($version): $group"
        met=yes
        continue
      fi
      installed=$(dpkg-query -W -f='${Status} ${Version}\n' "$name" 2>/dev/null | sed -n 's/^install ok installed //p' | head -n1)
      [ -n "$installed" ] || continue
      if [ -n "$relation" ]; then
        set -- $relation
        op=$1 wanted=$2
        case "$op" in '>=') op=ge ;; '<=') op=le ;; '>>') op=gt ;; '<<') op=lt ;; '=') op=eq ;; esac
        dpkg --compare-versions "$installed" "$op" "$wanted" || continue
      fi
      met=yes
    done
    [ -n "$met" ] || fail "dependency not met on this machine: $group"
  done
}

: >"$scratch/all-files"
for deb in "${debs[@]}"; do
  field() { dpkg-deb -f "$deb" "$1"; }
  package=$(field Package)
  [ -n "${section[$package]:-}" ] || fail "unexpected package $package"
  [ "$(field Version)" = "$version" ] || fail "$package has the version $(field Version), not $version"
  [ "$(field Architecture)" = "$(package_architecture "$package")" ] || fail "$package: Architecture is $(field Architecture)"
  [ "$(field Section)" = "${section[$package]}" ] || fail "$package: Section is $(field Section)"
  [ "$(field Source)" = brivano ] || fail "$package: Source is $(field Source)"
  [ -n "$(field Maintainer)" ] || fail "$package: no Maintainer"
  [ -n "$(field Description)" ] || fail "$package: no Description"

  depends=$(field Depends)
  expect_met "$depends"
  case "$depends" in *libqt*) [ "$package" = brivano ] || [ "$package" = brivano-dashboard ] ||
    fail "$package depends on Qt: $depends" ;; esac
  case "$package" in
    libserlink1) case "$depends" in *libc6*) ;; *) fail "libserlink1 misses libc6: $depends" ;; esac ;;
    libserlink-dev) case "$depends" in *"libserlink1 (= $version)"*) ;; *) fail "libserlink-dev misses its library: $depends" ;; esac ;;
    brivano-tools)
      case "$depends" in *"brivano-streams (>= $version)"*) ;; *) fail "brivano-tools misses the stream profiles: $depends" ;; esac ;;
    brivano)
      case "$depends" in *"libserlink1 (= $version)"*) ;; *) fail "brivano misses libserlink1: $depends" ;; esac
      case "$depends" in *libqt6widgets6*) ;; *) fail "brivano misses Qt Widgets: $depends" ;; esac
      case "$depends" in *libqt6charts6*) fail "brivano depends on Qt Charts: $depends" ;; esac ;;
    brivano-dashboard)
      case "$depends" in *"libserlink1 (= $version)"*) ;; *) fail "brivano-dashboard misses libserlink1: $depends" ;; esac
      case "$depends" in *libqt6charts6*) ;; *) fail "brivano-dashboard misses Qt Charts: $depends" ;; esac
      case "$depends" in *"brivano-streams (>= $version)"*) ;; *) fail "brivano-dashboard misses the stream profiles: $depends" ;; esac ;;
  esac

  # Contents: only under /usr, in the standard places, nothing from the build.
  dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' >"$scratch/contents"
  if grep -v -E '^usr/(|bin/.*|include/.*|lib/.*|share/(|applications/.*|icons/.*|man/.*|doc/.*|metainfo/.*|mime/(|packages/.*)|brivano/(|streams/.*)|lintian/(|overrides/.*)))$' \
      "$scratch/contents" >&2; then
    fail "$package: files outside the standard places (above)"
  fi
  if grep -E '(_tests?|bench|\.a)$' "$scratch/contents" >&2; then
    fail "$package: build or test files (above)"
  fi
  if [ "$package" != libserlink-dev ] && grep -E '\.h$|\.pc$|/libserlink\.so$' "$scratch/contents" >&2; then
    fail "$package: development files outside libserlink-dev (above)"
  fi
  grep -v '/$' "$scratch/contents" | sed "s|\$| $package|" >>"$scratch/all-files"
  for f in ${holds[$package]} usr/share/doc/$package/copyright usr/share/doc/$package/changelog.Debian.gz \
      usr/share/doc/$package/changelog.gz; do
    grep -qxF "$f" "$scratch/contents" || fail "$package does not hold $f"
  done

  # The machine-readable copyright names the licence and carries its text;
  # the changelog's newest entry is this version.
  copyright="$root/usr/share/doc/$package/copyright"
  head -n1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "$package: the copyright file is not in the machine-readable format"
  grep -qx 'Copyright: 2026 The Brivano authors' "$copyright" || fail "$package: the copyright file misses the holder"
  grep -q 'Permission is hereby granted, free of charge' "$copyright" || fail "$package: the copyright file misses the licence text"
  # Qt Charts is under the GPL: the package whose program links it says so.
  if [ "$package" = brivano-dashboard ]; then
    grep -q 'Qt Charts library (libqt6charts6)' "$copyright" ||
      fail "$package: the copyright file does not say that the program links Qt Charts"
    grep -qx 'License: GPL-3+' "$copyright" && grep -q '/usr/share/common-licenses/GPL-3' "$copyright" ||
      fail "$package: the copyright file misses the GPL-3+ licence"
  elif grep -q 'GPL' "$copyright"; then
    fail "$package: the copyright file names the GPL, which none of its files is under"
  fi
  changelog=$(zcat "$root/usr/share/doc/$package/changelog.Debian.gz") || fail "$package: no readable Debian changelog"
  [[ "$changelog" == "brivano ($version) "* ]] ||
    fail "$package: the Debian changelog does not start with $version"
done

# dpkg refuses to install two packages that hold the same file.
dupes=$(awk '{print $1}' "$scratch/all-files" | sort | uniq -d)
[ -z "$dupes" ] || fail "files in more than one package: $(grep -F "$dupes" "$scratch/all-files")"

expect_versioned_library "$libdir"
[ "$(readlink "$libdir/libserlink.so")" = libserlink.so.1 ] || fail "libserlink.so does not point at libserlink.so.1"

# The tools run without a desktop: no Qt, every library found (libserlink.so.1 in the root).
for tool in "${tools[@]}"; do
  expect_soname_link "$root/usr/bin/$tool"
  libs=$(env -u LD_LIBRARY_PATH ldd "$root/usr/bin/$tool")
  if grep -i 'qt' <<<"$libs" >&2; then
    fail "$tool links Qt (above)"
  fi
  if grep 'not found' <<<"$libs" >&2; then
    fail "$tool misses libraries (above)"
  fi
  echo "ldd $tool: $(awk '{print $1}' <<<"$libs" | xargs)"
done

if [ "$with_window" = 1 ]; then
  desktop-file-validate "$root/usr/share/applications/brivano.desktop" || fail "the installed desktop entry is not valid"
  appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/org.example.brivano.metainfo.xml" ||
    fail "the installed AppStream metadata is not valid"
  expect_own_library "$root/usr/bin/brivano" "$libdir"
  expect_main_window "$root/usr/bin/brivano" Brivano
fi
if [ "$with_dashboard" = 1 ]; then
  desktop-file-validate "$root/usr/share/applications/brivano-dashboard.desktop" ||
    fail "the installed dashboard desktop entry is not valid"
  appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/org.example.brivano.dashboard.metainfo.xml" ||
    fail "the installed dashboard AppStream metadata is not valid"
  expect_own_library "$root/usr/bin/brivano-dashboard" "$libdir"
  expect_main_window "$root/usr/bin/brivano-dashboard" "Brivano Dashboard"
fi
echo "${debs[*]##*/}: OK"
