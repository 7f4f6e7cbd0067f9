#!/usr/bin/env bash
# Makes the Windows packages of a cross build with cpack and checks them:
# the zip holds the layout, and the installer installs silently under Wine
# into Program Files with a Start-menu folder and an uninstaller, the
# installed program runs, and the uninstaller takes all of it away again.
#
#   check_windows_packages.sh BUILD_DIR VERSION WINE_RUN WINE_PREFIX
set -euo pipefail
build="$(cd "$1" && pwd)"
version="$2"
wine_run="$3"
prefix="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
run() { "$wine_run" --prefix "$prefix" "$@"; }

# What both packages lay out, below the installation folder.
expected=(README.txt)
[ -f "$build/cli/orvalis-convert.exe" ] && expected+=(bin/orvalis-convert.exe)
want="$(printf '%s\n' "${expected[@]}" | sort)"

echo "== cpack (ZIP and NSIS)"
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/package") \
  >"$work/cpack.txt" 2>&1 || fail "cpack: $(cat "$work/cpack.txt")"
name="orvalis-$version-windows-x64"
zip="$work/package/$name.zip"
setup="$work/package/$name.exe"
[ -f "$zip" ] || fail "no $name.zip"
[ -f "$setup" ] || fail "no $name.exe"
listed="$(unzip -Z1 "$zip" | grep -v '/$' | sed "s|^$name/||" | sort)"
[ "$listed" = "$want" ] || fail "zip files differ:"$'\n'"$(diff <(echo "$want") <(echo "$listed"))"
# makensis makes a 32-bit installer unless told otherwise.
file "$setup" | grep -q 'PE32+ executable' || fail "the installer is not a 64-bit program: $(file "$setup")"

echo "== silent install under Wine"
drive="$prefix/drive_c"
installed="$drive/Program Files/Orvalis"
menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Orvalis"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvalis'
# What an earlier run that stopped half-way may have left.
rm -rf "$installed" "$menu"
run reg delete "$key" /f >/dev/null 2>&1 || true
run "$setup" /S || fail "the installer exited with $?"
# Once more over itself, as an update: it first runs the old uninstaller.
run "$setup" /S || fail "the installer over an installed one exited with $?"
got="$(cd "$installed" 2>/dev/null && find . -type f | sed 's|^\./||' | sort)"
[ "$got" = "$(printf '%s\nUninstall.exe\n' "$want" | sort)" ] ||
  fail "installed files differ:"$'\n'"$(diff <(printf '%s\nUninstall.exe\n' "$want" | sort) <(echo "$got"))"
[ -f "$menu/Orvalis - read me.lnk" ] || fail "no Start-menu entry"
[ -f "$menu/Uninstall.lnk" ] || fail "no uninstaller in the Start menu"
run reg query "$key" /v UninstallString >/dev/null 2>&1 || fail "the uninstaller is not registered"
if [ -f "$installed/bin/orvalis-convert.exe" ]; then
  answer="$(run "$installed/bin/orvalis-convert.exe" --version | tr -d '\r')" ||
    fail "the installed orvalis-convert --version failed"
  [ "$answer" = "orvalis-convert $version" ] || fail "orvalis-convert --version says '$answer'"
fi

echo "== silent uninstall under Wine"
# _?= runs the uninstaller in place, so that it is waited for. It takes the
# rest of the command line as it stands, so the folder must not arrive in
# quotes: given as words, Wine joins them with blanks and quotes none.
run "$installed/Uninstall.exe" /S '_?=C:\Program' 'Files\Orvalis' ||
  fail "the uninstaller exited with $?"
left="$(cd "$installed" 2>/dev/null && find . -type f ! -name Uninstall.exe | sed 's|^\./||')" || true
[ -z "$left" ] || fail "the uninstaller left: $left"
[ ! -e "$menu" ] || fail "the Start-menu folder is still there"
if run reg query "$key" >/dev/null 2>&1; then fail "the uninstaller is still registered"; fi
# Running in place, it cannot remove itself.
rm -rf "$installed"

[ "$failures" -eq 0 ] && echo "Windows packages: all checks passed"
exit $((failures > 0))
