#!/usr/bin/env bash
# Builds the Windows version (tools/windows_build.sh) and runs its tests
# under Wine: the unit tests that mean something on Windows and the packages'
# check, through CTest. The Wine prefix lives in build/windows/wine-prefix,
# made on first use and kept for later runs.
#
#   tools/windows_test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
tools/windows_build.sh
jobs=$(nproc)
prefix="$PWD/build/windows/wine-prefix"

ctest --preset windows -j"$jobs"

# Every program of the prefix has ended when the tests are done; the server
# follows them. Never wait without end for one that does not stop.
WINEPREFIX="$prefix" timeout 60 wineserver -w || true
