#!/usr/bin/env bash
# Renders the Orvalis window after a sequence of user actions into a PNG, the
# caption drawn above it and any message box below it; no display is needed.
#
#   tools/render_window.sh OUT.png ['drop=PATH;grid=TEXT;vscale=TEXT;fix;convert;auto;save']
#
# Builds (or brings up to date) orvalis-snapshot in build/release first;
# ORVALIS_BUILD_DIR names another build folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVALIS_BUILD_DIR:-$root/build/release}"

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 OUT.png ['drop=PATH;grid=TEXT;vscale=TEXT;fix;convert;auto;save']" >&2
  exit 2
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j2 --target orvalis-snapshot >/dev/null
exec "$build/ui/orvalis-snapshot" "$@"
