#!/usr/bin/env bash
# Builds the Windows version (tools/windows_build.sh) and runs its tests
# under Wine: the unit tests that mean something on Windows (the window's
# among them, on a virtual display) and the packages' check, through CTest;
# then orvalis-convert.exe against the Linux build's orvalis-convert on every
# shared drawing (tests/e2e/windows_parity.sh), and the window orvalis.exe
# driven as a person drives it against the same (tests/win32/window_e2e.sh).
# The Wine prefix lives in build/windows/wine-prefix, made on first use and
# kept for later runs.
#
#   tools/windows_test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
tools/windows_build.sh
jobs=$(nproc)
prefix="$PWD/build/windows/wine-prefix"

# Wine makes windows only on a display, and only when its server was
# started with one: every test program runs with the same virtual display
# (the window's tests make windows), the server stopped before and after.
stop_wine() { WINEPREFIX="$prefix" timeout 30 wineserver -k 2>/dev/null || true; }
stop_wine
# A new prefix (about ten seconds) is made before the tests rather than in
# the first one, whose listing CTest gives a minute.
tools/wine_run.sh --prefix "$prefix" cmd /c exit >/dev/null 2>&1
stop_wine
xvfb-run -a -s "-screen 0 1024x768x24" ctest --preset windows -j"$jobs"
stop_wine

# The Linux build to compare with: the one ./test.sh makes, or made here.
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$jobs" --target orvalis-convert gen_terrain
tests/e2e/windows_parity.sh build/release build/windows
# Skipped (77) without ../shared beside the repository.
status=0
tests/win32/window_e2e.sh build/release build/windows || status=$?
[ $status -eq 0 ] || [ $status -eq 77 ] || exit $status

# Every program of the prefix has ended when the tests are done; the server
# they kept waiting is stopped rather than left for its minute.
WINEPREFIX="$prefix" timeout 30 wineserver -k || true
