#!/usr/bin/env bash
# Makes the Windows packages of a cross build with cpack and checks them:
# the zip holds the layout, and the installer installs silently under Wine
# into Program Files with a Start-menu folder and an uninstaller, the
# installed program runs, the window is offered under "Open with" for .dxf
# drawings (per user), and the uninstaller takes all of it away again but
# another program's hold on .dxf.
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
[ -f "$build/win32/orvalis.exe" ] && expected+=(bin/orvalis.exe)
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
classes='HKCU\Software\Classes'
application="$classes\Applications\orvalis.exe"
open_with="$classes\.dxf\OpenWithList\orvalis.exe"
# What an earlier run that stopped half-way may have left.
rm -rf "$installed" "$menu"
for k in "$key" "$application" "$classes\.dxf"; do run reg delete "$k" /f >/dev/null 2>&1 || true; done
# Another program's association of .dxf, which must outlive Orvalis.
run reg add "$classes\.dxf" /ve /d Other.Drawing /f >/dev/null
run "$setup" /S || fail "the installer exited with $?"
# Once more over itself, as an update: it first runs the old uninstaller.
run "$setup" /S || fail "the installer over an installed one exited with $?"
got="$(cd "$installed" 2>/dev/null && find . -type f | sed 's|^\./||' | sort)"
[ "$got" = "$(printf '%s\nUninstall.exe\n' "$want" | sort)" ] ||
  fail "installed files differ:"$'\n'"$(diff <(printf '%s\nUninstall.exe\n' "$want" | sort) <(echo "$got"))"
if [ -f "$build/win32/orvalis.exe" ]; then
  [ -f "$menu/Orvalis.lnk" ] || fail "no Start-menu entry"
  # The entry's target, among the link's texts (UTF-16 or bytes).
  { strings -el "$menu/Orvalis.lnk"; strings -a "$menu/Orvalis.lnk"; } |
    grep -qF 'Orvalis\bin\orvalis.exe' || fail "the Start-menu entry does not start orvalis.exe"
  command="$( (run reg query "$application\shell\open\command" /ve || true) | tr -d '\r' |
             sed -n 's/^ *(Default) *REG_SZ *//p')"
  [ "$command" = '"C:\Program Files\Orvalis\bin\orvalis.exe" "%1"' ] ||
    fail "the Open-with command is '$command'"
  run reg query "$open_with" >/dev/null 2>&1 || fail "orvalis.exe is not in the Open-with list of .dxf"
fi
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
for k in "$application" "$open_with"; do
  if run reg query "$k" >/dev/null 2>&1; then fail "the uninstaller left $k"; fi
done
other="$( (run reg query "$classes\.dxf" /ve 2>/dev/null || true) | tr -d '\r' |
         sed -n 's/^ *(Default) *REG_SZ *//p')"
[ "$other" = Other.Drawing ] || fail "the uninstaller took another program's .dxf ('$other')"
run reg delete "$classes\.dxf" /f >/dev/null 2>&1 || true
# Running in place, it cannot remove itself.
rm -rf "$installed"

[ "$failures" -eq 0 ] && echo "Windows packages: all checks passed"
exit $((failures > 0))
