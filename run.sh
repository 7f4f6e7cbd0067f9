#!/usr/bin/env bash
# Sets up what the machine lacks, builds Orvalis in Release and starts it.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$(nproc)"

if [ -x build/release/ui/orvalis ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/release/ui/orvalis "$@"
fi

if [ -x build/release/ui/orvalis ]; then
  echo "There is no display to open the Orvalis window on."
else
  echo "The Orvalis window is not built on this machine."
fi
echo "The batch front end converts drawings without a window:"
echo "  build/release/cli/orvalis-convert [options] DRAWING.dxf ..."
echo "Converting a small generated sample drawing with it now:"
sample_dir=$(mktemp -d)
build/release/tools/gen_terrain --grid 40 --out "$sample_dir/sample.dxf"
build/release/cli/orvalis-convert "$sample_dir/sample.dxf"
ls -l "$sample_dir"
