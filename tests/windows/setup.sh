#!/bin/sh
# The installer on a machine that has nothing else (a fresh Wine prefix):
# "setup.exe /S" twice puts the zip's files (and the uninstaller, and the
# notice of NSIS) in the user's Programs folder, bin\ once at the end of the
# user's PATH after the entries there before, the guide and the uninstaller
# in the Start menu and an uninstall entry; brivano-run.exe then runs by name
# in a new console. "uninstall.exe /S" takes all of it away again and leaves
# the PATH as it was. A PATH too long for the installer to rewrite whole is
# left untouched by both.
#
# Wine builds a new process's environment as Windows does: the system PATH,
# then HKCU\Environment's Path (expanded) after it, read when the process
# starts, so "wine cmd /c brivano-run.exe" is a new console as a user opens one.
set -eu
WINE_RUN=$1 SETUP=$2 ZIP=$3
PREFIX= SIM=
. "$(dirname "$0")/lib.sh"
[ -f "$SETUP" ] || fail "no installer at $SETUP (scripts/build-windows.sh makes it)"
[ -f "$ZIP" ] || fail "no zip at $ZIP"
PREFIX="$tmp/prefix"
export WINEPREFIX="$PREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
stop_prefix() { wineserver -k 2>/dev/null || true; }
trap 'stop_prefix; cleanup' EXIT
wineboot -i >/dev/null 2>&1 </dev/null

ENV='HKCU\Environment'
UNINST='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Brivano'
# reg_value KEY NAME: "TYPE VALUE", nothing if there is no such value.
reg_value() {
    wine_run reg query "$1" /v "$2" </dev/null 2>/dev/null | tr -d '\r' |
        sed -n "s/^    $2    \(REG_[A-Z_]*\)    /\1 /p"
}
set_path() { wine_run reg add "$ENV" /v Path /t REG_EXPAND_SZ /d "$1" /f >/dev/null 2>&1 </dev/null; }
unix_of() { wine_run winepath -u "$1" </dev/null 2>/dev/null | tr -d '\r'; }
# The uninstaller runs a copy of itself from %TEMP% and returns at once:
# the prefix's server ends once every program in it has.
wait_prefix() { wineserver -w; }

localapp=$(wine_run cmd /c 'echo %LOCALAPPDATA%' </dev/null | tr -d '\r')
inst_win="$localapp\\Programs\\Brivano"
inst=$(unix_of "$inst_win")
menu=$(unix_of "$(wine_run cmd /c 'echo %APPDATA%' </dev/null | tr -d '\r')")"/Microsoft/Windows/Start Menu/Programs/Brivano"
mkdir -p "$tmp/zip"
(cd "$tmp/zip" && cmake -E tar xf "$ZIP")

# 1. Installed twice over a PATH the user has: bin\ added after it, once.
before='C:\Tools;%USERPROFILE%\bin'
set_path "$before"
for run in 1 2; do
    status=0
    wine_run "$SETUP" /S </dev/null >/dev/null 2>&1 || status=$?
    [ "$status" = 0 ] || fail "setup.exe /S (run $run) failed with status $status"
    wait_prefix
done
[ "$(reg_value "$ENV" Path)" = "REG_EXPAND_SZ $before;$inst_win\\bin" ] ||
    fail "the user's PATH after two installs: $(reg_value "$ENV" Path)"

# The zip's files, the same bytes, and beside them only the uninstaller and the NSIS notice.
(cd "$tmp/zip" && find . -type f; echo ./uninstall.exe; echo ./doc/licenses/NSIS.txt) | LC_ALL=C sort >"$tmp/want"
(cd "$inst" && find . -type f | LC_ALL=C sort) >"$tmp/got"
diff "$tmp/want" "$tmp/got" >"$tmp/diff" || fail "installed files differ from the zip's: $(cat "$tmp/diff")"
(cd "$tmp/zip" && find . -type f) | while read -r f; do
    cmp -s "$tmp/zip/$f" "$inst/$f" || fail "$f differs from the zip's"
done
grep -q 'Nullsoft' "$inst/doc/licenses/NSIS.txt" || fail "doc/licenses/NSIS.txt is not the notice of NSIS"
for lnk in "Brivano guide.lnk" "Uninstall Brivano.lnk"; do
    [ -f "$menu/$lnk" ] || fail "no Start menu entry $lnk: $(ls "$menu" 2>&1)"
done
[ "$(reg_value "$UNINST" DisplayName)" = "REG_SZ Brivano 0.1.0" ] ||
    fail "no Add/Remove Programs entry: $(reg_value "$UNINST" DisplayName)"
[ "$(reg_value "$UNINST" UninstallString)" = "REG_SZ \"$inst_win\\uninstall.exe\"" ] ||
    fail "wrong uninstall command: $(reg_value "$UNINST" UninstallString)"

# A new console finds the program by name (run from elsewhere than bin\).
(cd "$tmp" && wine_run cmd /c brivano-run.exe --version >version 2>&1 </dev/null) ||
    fail "brivano-run.exe is not found by name in a new console: $(cat "$tmp/version")"
grep -q '0\.1\.0' "$tmp/version" || fail "brivano-run.exe --version printed: $(cat "$tmp/version")"

# 2. Uninstalled: nothing left, the PATH as it was.
wine_run "$inst/uninstall.exe" /S </dev/null >/dev/null 2>&1 || fail "uninstall.exe /S failed"
wait_prefix
[ ! -e "$inst" ] || fail "the install folder is left: $(cd "$inst" && find . | sort)"
[ ! -e "$menu" ] || fail "the Start menu folder is left: $(ls "$menu")"
[ "$(reg_value "$ENV" Path)" = "REG_EXPAND_SZ $before" ] || fail "the PATH after uninstall: $(reg_value "$ENV" Path)"
[ -z "$(reg_value "$UNINST" DisplayName)" ] || fail "the Add/Remove Programs entry is left"

# 3. A PATH longer than the installer's strings (1024 characters) is left
#    as it is: cut short and written back it would lose entries.
long='C:\Tools'
i=0
while [ $i -lt 100 ]; do long="$long;C:\\Tool$i\\bin"; i=$((i + 1)); done
set_path "$long"
wine_run "$SETUP" /S </dev/null >/dev/null 2>&1 || fail "setup.exe /S failed over a long PATH"
wait_prefix
[ -f "$inst/bin/brivano-run.exe" ] || fail "not installed over a long PATH"
[ "$(reg_value "$ENV" Path)" = "REG_EXPAND_SZ $long" ] || fail "the long PATH was changed by the installer"
wine_run "$inst/uninstall.exe" /S </dev/null >/dev/null 2>&1 || fail "uninstall.exe /S failed over a long PATH"
wait_prefix
[ ! -e "$inst" ] || fail "the install folder is left after a long PATH"
[ "$(reg_value "$ENV" Path)" = "REG_EXPAND_SZ $long" ] || fail "the long PATH was changed by the uninstaller"
echo "ok"
