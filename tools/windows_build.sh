#!/usr/bin/env bash
# Cross-builds Orvalis for 64-bit Windows and packages it, from a clean clone
# in one command (Debian; installs what is missing):
#
#   tools/windows_build.sh
#
# gives build/windows/cli/orvalis-convert.exe, the window
# build/windows/win32/orvalis.exe (and the test programs), the
# zip build/windows/orvalis-VERSION-windows-x64.zip and the installer
# build/windows/orvalis-VERSION-windows-x64.exe. tools/windows_test.sh runs
# the tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh --windows

cmake --preset windows >/dev/null
cmake --build --preset windows -j"$(nproc)"
(cd build/windows && cpack >/dev/null)
# The programs import only Windows' own DLLs: the runtime is linked in.
for program in build/windows/cli/orvalis-convert.exe build/windows/win32/orvalis.exe; do
  [ -f "$program" ] || continue
  foreign="$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\tDLL Name: //p' |
             grep -viE '^(kernel32|msvcrt|user32|gdi32|shell32|advapi32)\.dll$' || true)"
  if [ -n "$foreign" ]; then
    echo "$program needs DLLs Windows does not have: $foreign" >&2
    exit 1
  fi
done
ls -l build/windows/cli/orvalis-convert.exe build/windows/win32/orvalis.exe \
  build/windows/orvalis-*-windows-x64.* 2>/dev/null || true
