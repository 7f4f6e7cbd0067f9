#!/usr/bin/env bash
# Checks that a drawing of more than 2 GiB loads, converts and saves
# correctly: a small generated drawing is converted once as it is and once
# behind 2.2 GB of comment lines, so that all its faces lie beyond the 2 GiB
# mark; both conversions must write the same files byte for byte. Then a
# generated terrain of 8.8 million faces (2.3 GB) is converted whole.
#
#   tools/check_huge_drawing.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
work="${2:-/tmp/orvalis-huge}"
convert="$build/cli/orvalis-convert"
gen="$build/tools/gen_terrain"
mkdir -p "$work"

"$gen" --grid 60 --quads --out "$work/small.dxf"
"$convert" -q -n 4 "$work/small.dxf"

# 999 is the comment group code: 2.2 GB of comment lines, then the drawing.
python3 - "$work/small.dxf" "$work/padded.dxf" <<'PY'
import sys
small = open(sys.argv[1], 'rb').read()
pair = b'999\r\nfiller' + b'0' * 120 + b'\r\n'
count = 2_200_000_000 // len(pair) + 1
with open(sys.argv[2], 'wb') as out:
    block = pair * 100000
    for _ in range(count // 100000 + 1):
        out.write(block)
    out.write(small)
PY
ls -l "$work/padded.dxf"
/usr/bin/time -f "padded drawing: %e s, peak %M KiB" "$convert" -q -n 4 "$work/padded.dxf"
cmp "$work/small.bmp" "$work/padded.bmp"
cmp "$work/small.ter" "$work/padded.ter"
echo "padded drawing: same files as the small one"

"$gen" --grid 2100 --out "$work/terrain.dxf"
ls -l "$work/terrain.dxf"
/usr/bin/time -f "8.8 million faces: %e s, peak %M KiB" "$convert" -n 8 "$work/terrain.dxf" \
  | tail -n 2
ls -l "$work"/terrain.bmp "$work"/terrain.ter
