#!/usr/bin/env bash
# Makes win32/orvalis.ico, the Windows program's icon, from the same artwork
# as the desktop icon (dist/org.orvalis.Orvalis.svg), at the sizes Windows
# asks for: 16 to 48 pixels for title bars, lists and the taskbar, 64 and
# 256 for Explorer's large views (256 kept as PNG, as Windows expects).
#
#   tools/make_windows_icon.sh
#
# The .ico is committed, so that the Windows build needs neither tool; run
# this again whenever the SVG changes. It needs rsvg-convert (librsvg2-bin)
# and icotool (icoutils); the SVG's "DXF" is drawn with the machine's sans-serif
# font, so run it where fonts-dejavu-core is installed for the same pixels.
set -euo pipefail
cd "$(dirname "$0")/.."
svg=dist/org.orvalis.Orvalis.svg
out=win32/orvalis.ico
for tool in rsvg-convert icotool; do
  command -v "$tool" >/dev/null || { echo "make_windows_icon.sh: $tool is missing" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
images=()
for size in 16 24 32 48 64; do
  rsvg-convert -w "$size" -h "$size" -o "$work/$size.png" "$svg"
  images+=("$work/$size.png")
done
rsvg-convert -w 256 -h 256 -o "$work/256.png" "$svg"
icotool -c -o "$work/orvalis.ico" "${images[@]}" -r "$work/256.png"
mv "$work/orvalis.ico" "$out"
echo "wrote $out ($(stat -c %s "$out") bytes)"
