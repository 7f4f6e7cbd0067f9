#!/usr/bin/env bash
# Builds the Windows version (tools/windows_build.sh) and runs its tests
# under Wine: the unit tests that mean something on Windows and the packages'
# check, through CTest; then orvalis-convert.exe against the Linux build's
# orvalis-convert on every shared drawing (tests/e2e/windows_parity.sh). The
# Wine prefix lives in build/windows/wine-prefix, made on first use and kept
# for later runs.
#
#   tools/windows_test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
tools/windows_build.sh
jobs=$(nproc)
prefix="$PWD/build/windows/wine-prefix"

ctest --preset windows -j"$jobs"

# The Linux build to compare with: the one ./test.sh makes, or made here.
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$jobs" --target orvalis-convert gen_terrain
tests/e2e/windows_parity.sh build/release build/windows

# Every program of the prefix has ended when the tests are done; the server
# they kept waiting is stopped rather than left for its minute.
WINEPREFIX="$prefix" timeout 30 wineserver -k || true
