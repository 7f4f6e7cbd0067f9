#!/usr/bin/env bash
# The Windows window (orvalis.exe) used as a person uses it, under Wine on a
# virtual display with a window manager (../shared/gui): drawings dropped on
# it by real drag and drop, N typed into the grid box, Convert, A, FIX and
# Save clicked at their places. After every step the title must read what
# orvalis-convert's trace of the same steps ends with, and the preview in a
# screenshot of the window must equal orvalis-convert's preview pixel for
# pixel; Save's files must equal its files byte for byte. Then a refused
# drawing (the エラー box, the drawing before kept), the close question
# (Cancel keeps the window, OK ends it with 0) and a drawing named on the
# command line. Every drawing lies in a folder whose name holds Japanese and
# a space.
#
#   tests/win32/window_e2e.sh LINUX_BUILD WINDOWS_BUILD
#
# LINUX_BUILD holds cli/orvalis-convert and tools/gen_terrain, WINDOWS_BUILD
# win32/orvalis.exe and the Wine prefix. Exit status 0 when all held, 1 when
# something did not, 77 (skipped) without ../shared beside the repository.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: window_e2e.sh LINUX_BUILD WINDOWS_BUILD" >&2; exit 2; }
repo=$(cd "$(dirname "$0")/../.." && pwd)
linux=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
shared=$repo/../shared
G=$shared/gui/gui
if [ ! -x "$G" ] || [ ! -d "$shared/fixtures/dxf" ]; then
  echo "window_e2e: SKIPPED, ../shared (the window driver and drawings) is not beside the repository"
  exit 77
fi
exe=$windows/win32/orvalis.exe
convert=$linux/cli/orvalis-convert
prefix=$windows/wine-prefix
for f in "$exe" "$convert" "$linux/tools/gen_terrain"; do
  [ -x "$f" ] || { echo "window_e2e: $f is not built" >&2; exit 1; }
done
SECONDS=0

# What the driver needs (Xvfb, openbox, xdotool, ImageMagick, the IPA fonts).
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
GUI_DEPS_NO_QT=1 $sudo "$shared/gui/install-deps.sh" >/dev/null

work=$(mktemp -d)
export GUI_SESSION=$work/gui
wine_env=(env WINEPREFIX="$prefix" WINEDEBUG=-all LANG=C.UTF-8)
stop_wine() { "${wine_env[@]}" timeout 30 wineserver -k 2>/dev/null || true; }
cleanup() {
  "$G" stop >/dev/null 2>&1 || true
  stop_wine
  rm -rf "$work"
}
trap cleanup EXIT

# The prefix (made on first use), with the Japanese fonts mapped once; its
# server then stops, as one started without a display would keep the window
# from opening one.
"$repo/tools/wine_run.sh" --prefix "$prefix" cmd /c exit >/dev/null 2>&1
if [ ! -f "$prefix/.orvalis-fonts-ja" ]; then
  WINEPREFIX="$prefix" sh "$shared/windows/wine-fonts-ja.sh" >/dev/null
  touch "$prefix/.orvalis-fonts-ja"
fi
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -static -municode -o "$work/wintext.exe" \
  "$shared/windows/wintext.cpp"
stop_wine

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A drawing 25 m wide (so FIX at N = 1 keeps metres and puts the corner of
# its views at (0, 0)) that reaches from x -8, y -15 to y 45, with heights
# from -10 to 26 m: once FIX is pressed its faces run out of the plan view
# on three sides and out of the elevation view at the left, the top and the
# bottom; in the automatic scale its heights below 0 run out of the
# elevation view. CR LF line ends.
outside_drawing() {
  LC_ALL=C awk '
    function face(ax, ay, bx, by, cx, cy,   k, x, y) {
      printf "  0\r\n3DFACE\r\n  8\r\n0\r\n"
      for (k = 0; k < 4; k++) {  # the fourth corner repeats the third
        x = k == 0 ? ax : k == 1 ? bx : cx
        y = k == 0 ? ay : k == 1 ? by : cy
        printf " 1%d\r\n%.6f\r\n 2%d\r\n%.6f\r\n 3%d\r\n%.6f\r\n",
               k, x, k, y, k, 8 + 18 * sin(x / 4) * cos(y / 9)
      }
    }
    BEGIN {
      printf "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n"
      n = 24
      for (i = 0; i < n; i++) for (j = 0; j < n; j++) {
        x0 = -8 + 25 * i / n; x1 = -8 + 25 * (i + 1) / n
        y0 = -15 + 60 * j / n; y1 = -15 + 60 * (j + 1) / n
        face(x0, y0, x1, y0, x1, y1)
        face(x0, y0, x1, y1, x0, y1)
      }
      printf "  0\r\nENDSEC\r\n  0\r\nEOF\r\n"
    }' >"$1"
}

# The drawings: the window's copies in a folder named with Japanese and a
# space, orvalis-convert's in one of its own.
here="$work/図面 フォルダ"
there="$work/convert"
mkdir -p "$here" "$there"
# Wider than 25.6 m: FIX at N = 1 takes its units as millimetres.
"$linux/tools/gen_terrain" --grid 60 --size 59 --out "$here/地形 テスト.dxf"
outside_drawing "$here/outside views.dxf"
cp "$shared/fixtures/dxf/zcad_teapot_r2000_crlf.dxf" "$here/teapot.dxf"
cp "$shared/fixtures/dxf/lightwave_pinkegg_lf.dxf" "$here/pinkegg lf.dxf"  # LF line ends
cp "$shared/fixtures/dxf/ezdxf_poli_all210_r12_lf.DXF" "$here/polylines.dxf"
cp "$here"/*.dxf "$there/"
chmod u+w "$here"/*.dxf "$there"/*.dxf

# The path as the window names it: Wine shows the root as drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# Everything done in the window so far, as orvalis-convert's steps
# (";"-separated, "drop=NAME" for a drawing in its folder): the boxes keep
# their texts from one drawing to the next, so each check replays the whole
# session.
history=""
# orvalis-convert replays the history and writes its preview to
# $work/ref.bmp; prints the trace's last caption, with the drawings' folder
# written as the window names it.
reference() {
  local trace last
  trace=$("$convert" --trace --steps "${history//drop=/drop=$there/};preview=$work/ref.bmp" \
          2>/dev/null || true)
  last=$(printf '%s\n' "$trace" | sed -n 's/^caption\t//p' | tail -1)
  last=${last//$there\//$(windows_path "$here")\\}
  printf '%s' "$last"
}

shots=0
# After STEPS done in the window (added to the history): waits until its
# title is the caption orvalis-convert ends with and the canvas in its client
# area equals orvalis-convert's preview, pixel for pixel; says what differed
# when they never do.
expect_after() {
  local what=$1 caption title="" differing="" i
  history+="${history:+;}$2"
  caption=$(reference)
  for i in $(seq 50); do
    title=$("$G" title)
    if [ "$title" = "$caption" ]; then
      "$G" shot --client "$work/shot.png" >/dev/null
      shots=$((shots + 1))
      /usr/bin/convert "$work/shot.png" -crop 516x257+3+23 +repage "$work/canvas.png"
      differing=$(/usr/bin/compare -metric AE "$work/canvas.png" "$work/ref.bmp" null: 2>&1 || true)
      [ "$differing" = 0 ] && { echo "ok: $what"; return 0; }
    fi
    sleep 0.2
  done
  [ "$title" = "$caption" ] || fail "$what: the title is \"$title\", not \"$caption\""
  [ "$title" = "$caption" ] && fail "$what: $differing pixels of the preview differ"
  return 0
}

# The message box titled TITLE shows TEXT (its line feeds as they are).
expect_box() {
  local title=$1 text=$2 found
  "$G" dialog --timeout 10 >/dev/null || { fail "no \"$title\" box"; return 0; }
  # Ended by a dot, which $( ) keeps, and the text's own line feeds with it.
  found=$("${wine_env[@]}" wine "$work/wintext.exe" "$title" | /usr/bin/python3 -c '
import re, sys
m = re.search(r"id=65535 text=\"(.*?)\" at ", sys.stdin.read(), re.S)
print(m.group(1) if m else "", end=".")')
  found=${found%.}
  [ "$found" = "$text" ] || fail "the \"$title\" box says \"$found\", not \"$text\""
}

same_files() {
  local name=$1 ext
  for ext in bmp ter; do
    if ! cmp -s "$here/$name.$ext" "$there/$name.$ext"; then
      fail "$name.$ext differs from orvalis-convert's (or is missing)"
    fi
  done
}

# One drawing through the window: dropped, N typed, Convert, A, FIX, Save.
# The controls' centres: grid box (20, 11), Convert (149, 12), A (430, 12),
# FIX (227, 12), Save (485, 12).
run_drawing() {
  local name=$1 n=$2
  "$G" drop "$here/$name.dxf" --at 260 150 >/dev/null || fail "$name: the drop was not taken"
  expect_after "$name dropped" "drop=$name.dxf"
  "$G" replace 20 11 "$n"
  "$G" click 149 12
  expect_after "$name: N = $n, Convert" "grid=$n;convert"
  "$G" click 430 12
  expect_after "$name: A" auto
  "$G" click 227 12
  expect_after "$name: FIX" fix
  "$G" click 485 12
  expect_after "$name: Save" save
  same_files "$name"
}

launch() {
  stop_wine
  "$G" launch --timeout 60 -- "$repo/tools/wine_run.sh" --prefix "$prefix" "$exe" "$@" >/dev/null
}

eval "$("$G" start)"
launch
title=$("$G" title)
[ "$title" = "Orvalis　　Ver. 0.05　　     © Orvalis developers" ] ||
  fail "the first caption is \"$title\""

# Before the first drawing: the cleared canvas, with the drop hint in its
# colour over either view in the band of rows it is written in (canvas rows
# 92 to 131: the hint's texts stand at client y 120).
"$convert" --steps "preview=$work/ref.bmp"
"$G" shot --client "$work/shot.png" >/dev/null
/usr/bin/convert "$work/shot.png" -crop 516x257+3+23 +repage "$work/canvas.png"
for part in 516x92+0+0 516x125+0+132; do
  /usr/bin/convert "$work/canvas.png" -crop "$part" +repage "$work/part.png"
  /usr/bin/convert "$work/ref.bmp" -crop "$part" +repage "$work/ref-part.png"
  differing=$(/usr/bin/compare -metric AE "$work/part.png" "$work/ref-part.png" null: 2>&1 || true)
  [ "$differing" = 0 ] || fail "the first canvas differs from a cleared one in $part ($differing)"
done
for half in 258x40+0+92 258x40+258+92; do
  ink=$(/usr/bin/convert "$work/canvas.png" -crop "$half" +repage -fuzz 10% \
        -fill white -opaque "rgb(240,160,0)" -fill black +opaque white -format "%[fx:mean*w*h]" info:)
  [ "${ink%.*}" -gt 20 ] || fail "no drop hint in $half of the first canvas"
done

run_drawing "地形 テスト" 1
run_drawing "outside views" 1
run_drawing teapot 3
run_drawing "pinkegg lf" 2

# A refused drawing: the エラー box; the drawing before stays, so Convert
# converts it again.
"$G" drop "$here/polylines.dxf" --at 260 150 >/dev/null || fail "the refused drop was not taken"
expect_box "エラー" $'POLYLINE形式のDxfには対応してません\nDxfオプションは3DFACEにしてください。\n'
"$G" key Return
expect_after "polylines refused" "drop=polylines.dxf"
"$G" click 149 12
expect_after "Convert after the refusal" convert

# Closing asks; Cancel keeps the window, OK ends the program with 0.
"$G" close
expect_box "確認" "　　　　本当に終了しますか。"
"$G" key Escape
sleep 0.5
"$G" wait-exit 1 >/dev/null && fail "Cancel ended the program"
"$G" close
"$G" dialog --timeout 10 >/dev/null || fail "no question on the second close"
"$G" key Return
status=$("$G" wait-exit 20 || true)
[ "$status" = "exit status 0" ] || fail "OK ended the program with \"$status\""

# A drawing named on the command line, as "Open with" names it.
launch "$(windows_path "$here/地形 テスト.dxf")"
history=""
expect_after "opened from the command line" "drop=地形 テスト.dxf"
"$G" close
"$G" dialog --timeout 10 >/dev/null && "$G" key Return
"$G" wait-exit 20 >/dev/null || fail "the second window did not end"

if [ "$failures" -ne 0 ]; then
  echo "window_e2e: $failures failed ($shots screenshots, $SECONDS s)"
  exit 1
fi
echo "window_e2e: all held ($shots screenshots compared, $SECONDS s)"
