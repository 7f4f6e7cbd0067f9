#!/usr/bin/env bash
# orvalis-convert.exe under Wine against the Linux build's orvalis-convert:
# every shared drawing and two generated ones give byte-identical bitmaps,
# terrain files and previews, the same exit statuses and the same JSON (but
# for the time taken); a drawing whose name holds Japanese characters and a
# space is converted; a read-only target is refused with nothing replaced;
# the messages follow the user's language.
#
#   windows_parity.sh LINUX_BUILD WINDOWS_BUILD [SHARED_DIR]
#
# The shared drawings are skipped, with a note, when SHARED_DIR is absent.
set -euo pipefail
linux="$(cd "$1" && pwd)/cli/orvalis-convert"
windows="$(cd "$2" && pwd)/cli/orvalis-convert.exe"
gen="$(cd "$1" && pwd)/tools/gen_terrain"
shared="${3:-$(dirname "$0")/../../../shared}/fixtures/dxf"
wine_run="$(cd "$(dirname "$0")/../../tools" && pwd)/wine_run.sh"
prefix="$(cd "$2" && pwd)/wine-prefix"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
on_windows() { "$wine_run" --prefix "$prefix" "$windows" "$@"; }

# The drawings, under the same names in a folder for each build.
mkdir -p "$work/drawings" "$work/linux" "$work/windows"
if [ -d "$shared" ]; then
  cp "$shared"/*.dxf "$shared"/*.DXF "$work/drawings/"
else
  echo "note: $shared is absent; only the generated drawings are compared"
fi
"$gen" --grid 150 --out "$work/drawings/generated_triangles.dxf"
"$gen" --grid 120 --quads --size 1000 --seed 7 --out "$work/drawings/generated_quads.dxf"
chmod u+w "$work/drawings"/*

# A build without the GeoTIFF (the Windows one, for now) says nothing of it
# where the Linux build's warning of a clipped terrain file points to it:
# the Linux build's words are compared without that clause.
windows_tif="$(on_windows --help | grep -E '^ +tif ' || true)"
without_geotiff() {
  sed -i -e 's/; the GeoTIFF (--format tif) keeps their heights exact$//' \
         -e 's/。GeoTIFF（--format tif）には正確な高さが残ります$//' "$1"
}

# Runs one side in its folder with the drawing named as the user would
# type it; keeps the exit status, standard output with the time taken
# dropped, and standard error.
convert() {
  local side="$1" drawing="$2" status=0
  shift 2
  cp "$work/drawings/$drawing" "$work/$side/"
  if [ "$side" = linux ]; then
    (cd "$work/$side" && "$linux" "$@" "$drawing") >"$work/$side/out" 2>"$work/$side/err" ||
      status=$?
  else
    (cd "$work/$side" && on_windows "$@" "$drawing") >"$work/$side/out" 2>"$work/$side/err" ||
      status=$?
  fi
  echo "$status" >"$work/$side/status"
  sed -i 's/"seconds":[^,}]*//' "$work/$side/out"
  [ "$side" = linux ] && [ -z "$windows_tif" ] && without_geotiff "$work/$side/err"
  return 0
}

same() {  # same FILE: the file is the same on both sides (or absent on both)
  if [ -e "$work/linux/$1" ] || [ -e "$work/windows/$1" ]; then
    cmp -s "$work/linux/$1" "$work/windows/$1" && return
    fail "$drawing: $1 differs"
    case "$1" in
      *.bmp | *.ter) ;;
      *) diff "$work/linux/$1" "$work/windows/$1" | head -n 5 || true ;;
    esac
  fi
}

echo "== every drawing through both builds"
for path in "$work/drawings"/*; do
  drawing="$(basename "$path")"
  base="${drawing%.*}"
  # Twice, so that the second Save replaces the first one's files.
  for pass in 1 2; do
    convert linux "$drawing" --json -n 4 -a -p "$base.preview.bmp"
    convert windows "$drawing" --json -n 4 -a -p "$base.preview.bmp"
  done
  for f in status out err "$base.bmp" "$base.ter" "$base.preview.bmp"; do same "$f"; done
  status="$(cat "$work/windows/status")"
  [ "$status" = 0 ] && [ ! -s "$work/windows/$base.ter" ] && fail "$drawing: saved but no .ter"
  grep -q '"reason":"polyline"' "$work/windows/out" && [ "$status" != 1 ] &&
    fail "$drawing: a POLYLINE drawing ends with status $status"
  echo "$status $drawing" >>"$work/summary"
done
echo "$(grep -c '^0 ' "$work/summary") drawings saved and $(grep -c '^1 ' "$work/summary")" \
     "refused alike by both builds"

echo "== every processor form gives the same files; a level that is none is warned of once"
# The processor is asked from inside Wine, as on Windows; each level forced
# through ORVALIS_FORM runs its own kernels.
for form in plain sse2 ssse3 sse41 avx2 avx512; do
  for side in linux windows; do
    mkdir -p "$work/forms/$form/$side"
    cp "$work/drawings/generated_quads.dxf" "$work/forms/$form/$side/"
  done
  status=0
  (cd "$work/forms/$form/windows" && ORVALIS_FORM="$form" on_windows -q -n 4 -a \
     -p generated_quads.preview.bmp generated_quads.dxf) 2>"$work/forms/$form/windows/err" ||
    status=$?
  [ "$status" = 0 ] || fail "ORVALIS_FORM=$form: status $status"
  # A level this processor lacks is warned of as on Linux.
  (cd "$work/forms/$form/linux" && ORVALIS_FORM="$form" "$linux" -q -n 4 generated_quads.dxf) \
    2>"$work/forms/$form/linux/err" || true
  cmp -s "$work/forms/$form/linux/err" "$work/forms/$form/windows/err" ||
    fail "ORVALIS_FORM=$form: standard error $(cat "$work/forms/$form/windows/err")"
  for f in generated_quads.bmp generated_quads.ter generated_quads.preview.bmp; do
    cmp -s "$work/linux/$f" "$work/forms/$form/windows/$f" || fail "ORVALIS_FORM=$form: $f differs"
  done
done
# Two drawings in one process: one warning for the process.
for side in linux windows; do
  mkdir -p "$work/forms/fastest/$side"
  cp "$work/drawings"/generated_*.dxf "$work/forms/fastest/$side/"
  if [ "$side" = linux ]; then
    (cd "$work/forms/fastest/$side" && ORVALIS_FORM=fastest "$linux" -q generated_quads.dxf \
       generated_triangles.dxf) 2>"$work/forms/fastest/$side/err" || true
  else
    (cd "$work/forms/fastest/$side" && ORVALIS_FORM=fastest on_windows -q generated_quads.dxf \
       generated_triangles.dxf) 2>"$work/forms/fastest/$side/err" || true
  fi
done
cmp -s "$work/forms/fastest/linux/err" "$work/forms/fastest/windows/err" &&
  [ "$(wc -l <"$work/forms/fastest/windows/err")" = 1 ] ||
  fail "ORVALIS_FORM=fastest: not the one warning: $(cat "$work/forms/fastest/windows/err")"

echo "== only the formats this build writes"
# The Windows build has no PNG or GeoTIFF (no libpng, libtiff or libgeotiff
# for MinGW in Debian): its help leaves them out and asking for one is a
# usage error that says why.
on_windows --help >"$work/help.txt"
grep -qE '^ +(bmp|ter|r16) ' "$work/help.txt" || fail "--help lists no format"
grep -qE '^ +(png|tif) |--epsg' "$work/help.txt" && fail "--help offers a format it cannot write"
for format in png tif bmp,png; do
  status=0
  (cd "$work/forms/fastest/windows" && on_windows --format "$format" generated_quads.dxf) \
    >/dev/null 2>"$work/format.err" || status=$?
  [ "$status" = 2 ] || fail "--format $format: status $status, not 2"
  grep -q "this build cannot write" "$work/format.err" ||
    fail "--format $format: $(head -n 1 "$work/format.err")"
done
status=0
(cd "$work/forms/fastest/windows" && on_windows -q --format r16,bmp generated_quads.dxf) ||
  status=$?
[ "$status" = 0 ] && [ -s "$work/forms/fastest/windows/generated_quads.r16" ] ||
  fail "--format r16,bmp: status $status"

echo "== a drawing whose name holds Japanese characters and a space"
japanese="地形 データ.dxf"
cp "$work/drawings/generated_triangles.dxf" "$work/windows/$japanese"
status=0
(cd "$work/windows" && on_windows --json -n 4 -a "$japanese") >"$work/japanese.json" || status=$?
[ "$status" = 0 ] || fail "$japanese: status $status"
grep -qF "\"path\":\"$japanese\"" "$work/japanese.json" ||
  fail "$japanese: JSON does not name the path as typed: $(cat "$work/japanese.json")"
cmp -s "$work/windows/地形 データ.bmp" "$work/linux/generated_triangles.bmp" ||
  fail "$japanese: bitmap differs from the Linux build's"
cmp -s "$work/windows/地形 データ.ter" "$work/linux/generated_triangles.ter" ||
  fail "$japanese: terrain file differs from the Linux build's"
# The same typed as Windows names it, with drive and backslashes.
windows_path="$(WINEPREFIX="$prefix" WINEDEBUG=-all LANG=C.UTF-8 winepath -w "$work/windows/$japanese")"
rm "$work/windows/地形 データ.bmp" "$work/windows/地形 データ.ter"
status=0
on_windows -q -n 4 -a "$windows_path" || status=$?
[ "$status" = 0 ] && [ -f "$work/windows/地形 データ.ter" ] ||
  fail "$windows_path: status $status, or no terrain file"

echo "== the progress line and the result line on a console"
# script gives the program a terminal, which Wine makes its console; what
# reaches the terminal is read back without its control sequences.
status=0
(cd "$work/windows" && script -qec "$(printf '%q ' "$wine_run" --prefix "$prefix" "$windows" \
   -n 4 "$japanese")" /dev/null) >"$work/console.raw" || status=$?
screen="$(sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$work/console.raw" | tr -d '\r')"
[ "$status" = 0 ] || fail "on a console: status $status"
grep -qF "$japanese: converting" <<<"$screen" || fail "on a console: no progress line"
grep -qF "saved 地形 データ.bmp" <<<"$(tr -d '\n' <<<"$screen")" ||
  fail "on a console: no result line naming the files: $screen"

echo "== a read-only target is refused with nothing replaced"
mkdir "$work/readonly"
cp "$work/drawings/generated_quads.dxf" "$work/readonly/site.dxf"
printf 'older bitmap' >"$work/readonly/site.bmp"
printf 'older terrain' >"$work/readonly/site.ter"
chmod a-w "$work/readonly/site.ter"  # Wine shows it as the read-only attribute
before="$(cd "$work/readonly" && ls -A && cat site.bmp site.ter)"
status=0
(cd "$work/readonly" && on_windows site.dxf) 2>"$work/readonly.err" || status=$?
[ "$status" = 1 ] || fail "read-only target: status $status, not 1"
grep -q 'site\.ter' "$work/readonly.err" || fail "read-only target: $(cat "$work/readonly.err")"
after="$(cd "$work/readonly" && ls -A && cat site.bmp site.ter)"
[ "$before" = "$after" ] || fail "read-only target: the folder changed:"$'\n'"$after"

echo "== the messages in the user's language"
# Not a drawing, a missing one, one converted (and a POLYLINE one when the
# shared drawings are there).
refused=(notes.txt absent.dxf generated_quads.dxf)
[ -f "$work/windows/ezdxf_poli_all210_r12_lf.DXF" ] && refused+=(ezdxf_poli_all210_r12_lf.DXF)
for language in en_GB.UTF-8 ja_JP.UTF-8; do
  for side in linux windows; do
    if [ "$side" = linux ]; then
      (cd "$work/$side" && env LC_MESSAGES="$language" "$linux" "${refused[@]}") \
        2>"$work/$side/err.$language" >/dev/null || true
      [ -z "$windows_tif" ] && without_geotiff "$work/$side/err.$language"
    else
      # Through env: bash would warn of a locale this machine lacks.
      (cd "$work/$side" && env LC_MESSAGES="$language" "$wine_run" --prefix "$prefix" \
         "$windows" "${refused[@]}") 2>"$work/$side/err.$language" >/dev/null || true
    fi
  done
  drawing="$language"
  same "err.$language"
done
cmp -s "$work/windows/err.en_GB.UTF-8" "$work/windows/err.ja_JP.UTF-8" &&
  fail "the Japanese messages are the English ones"

[ "$failures" -eq 0 ] && echo "Windows against Linux: all checks passed"
exit $((failures > 0))
