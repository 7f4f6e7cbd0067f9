#!/usr/bin/env bash
# Compares what two builds of orvalis-convert write, byte for byte: every
# file a run leaves beside the drawing (.bmp, .ter, the preview), standard
# output (the result line without its seconds, the JSON objects without
# their "seconds", the --trace lines), standard error and the exit status.
# Each drawing goes through three runs: the options a script would give
# (-n 2 -a -p), --json with FIX at N = 1, and --trace through a sequence of
# steps. The base build runs them with ORVALIS_THREADS 1 to 3, the new
# build with each of those and every ORVALIS_FORM level, and every output
# of the new build is compared with the base's of the same thread count.
#
#   tools/compare_outputs.sh BASE_BUILD_DIR NEW_BUILD_DIR [WORK_DIR] [DRAWING ...]
#
# Without drawings: the shared drawings beside the repository, and drawings
# made with the new build's gen_terrain: small ones (triangles, quads, and
# an LF-only one) and a large one of more than 64 MB in both line-end forms,
# so that the loads, the twin and the reading run in parts. THREADS and
# FORMS in the environment narrow the runs (default "1 2 3" and every
# level). Prints each difference and the number of outputs compared; exits
# 1 when any differs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -lt 2 ]; then
  echo "usage: $0 BASE_BUILD_DIR NEW_BUILD_DIR [WORK_DIR] [DRAWING ...]" >&2
  exit 2
fi
base="$(cd "$1" && pwd)"
new="$(cd "$2" && pwd)"
work="${3:-/tmp/orvalis-compare}"
shift $(($# < 3 ? $# : 3))
threads_list="${THREADS:-1 2 3}"
forms_list="${FORMS:-plain sse2 ssse3 sse41 avx2 avx512}"
for build in "$base" "$new"; do
  [ -x "$build/cli/orvalis-convert" ] || { echo "$0: no $build/cli/orvalis-convert" >&2; exit 2; }
done

rm -rf "$work/runs"
mkdir -p "$work/drawings" "$work/runs"

# The drawings: those named, or the shared ones and generated ones.
drawings=("$@")
if [ ${#drawings[@]} -eq 0 ]; then
  shared="$root/../shared/fixtures/dxf"
  if [ -d "$shared" ]; then
    while IFS= read -r -d '' f; do drawings+=("$f"); done \
      < <(find "$shared" -maxdepth 1 -type f -iname '*.dxf' -print0 | sort -z)
  else
    echo "$0: no shared drawings at $shared; only generated ones" >&2
  fi
  gen="$new/tools/gen_terrain"
  d="$work/drawings"
  [ -s "$d/gen_small.dxf" ] || "$gen" --grid 40 --out "$d/gen_small.dxf"
  [ -s "$d/gen_quads.dxf" ] || "$gen" --grid 40 --quads --seed 7 --out "$d/gen_quads.dxf"
  [ -s "$d/gen_large.dxf" ] || "$gen" --grid 400 --seed 3 --out "$d/gen_large.dxf"
  for name in gen_small gen_large; do
    [ -s "$d/${name}_lf.dxf" ] || tr -d '\r' < "$d/$name.dxf" > "$d/${name}_lf.dxf"
  done
  drawings+=("$d/gen_small.dxf" "$d/gen_quads.dxf" "$d/gen_small_lf.dxf" "$d/gen_large.dxf"
             "$d/gen_large_lf.dxf")
fi

# runAll BUILD OUT_DIR DRAWING: the three runs of one drawing, each in a
# folder of its own holding the drawing (linked, under its own name) and
# what the run wrote: stdout, stderr, status and the files beside it.
runAll() {
  local convert="$1/cli/orvalis-convert" out="$2" drawing="$3"
  local name
  name="$(basename "$drawing")"
  local variant
  for variant in script json trace; do
    local dir="$out/$variant"
    mkdir -p "$dir"
    ln -f "$drawing" "$dir/$name" 2>/dev/null || cp "$drawing" "$dir/$name"
    local status=0
    case $variant in
      script)
        (cd "$dir" && "$convert" -n 2 -a -p preview.bmp "$name" >stdout 2>stderr) || status=$?
        sed -i -E 's/ \([0-9.]+ s\)$//' "$dir/stdout"
        ;;
      json)
        (cd "$dir" && "$convert" --json -f -n 1 "$name" >stdout 2>stderr) || status=$?
        sed -i -E 's/,"seconds":[-+0-9.eE]+//' "$dir/stdout"
        ;;
      trace)
        (cd "$dir" && "$convert" --trace --steps \
           "drop=$name;grid=3;fix;convert;vscale=2;auto;save;preview=trace.bmp" \
           >stdout 2>stderr) || status=$?
        ;;
    esac
    echo "$status" > "$dir/status"
    rm -f "$dir/$name"
  done
}

compared=0
differences=0
index=0
for drawing in "${drawings[@]}"; do
  index=$((index + 1))
  key="$(printf '%02d' "$index")_$(basename "$drawing")"
  echo "== $(basename "$drawing") ($(stat -c %s "$drawing") bytes)"
  for t in $threads_list; do
    export ORVALIS_THREADS=$t
    unset ORVALIS_FORM
    ref="$work/runs/$key/base/threads$t"
    runAll "$base" "$ref" "$drawing"
    for form in $forms_list; do
      got="$work/runs/$key/new/threads$t/$form"
      export ORVALIS_FORM=$form
      runAll "$new" "$got" "$drawing"
      unset ORVALIS_FORM
      # Both runs must have left the same files, each the same.
      if ! diff <(cd "$ref" && find . -type f | sort) <(cd "$got" && find . -type f | sort) \
           >/dev/null; then
        echo "DIFFERENT FILES: threads $t, form $form"
        diff <(cd "$ref" && find . -type f | sort) <(cd "$got" && find . -type f | sort) || true
        differences=$((differences + 1))
      fi
      while IFS= read -r -d '' file; do
        compared=$((compared + 1))
        if ! cmp -s "$ref/$file" "$got/$file"; then
          echo "DIFFERS: threads $t, form $form: $file"
          differences=$((differences + 1))
        fi
      done < <(cd "$ref" && find . -type f -printf '%P\0')
    done
  done
  # The large drawings' runs take room; what matters is kept above.
  rm -rf "$work/runs/$key"
done

echo "compared $compared outputs of ${#drawings[@]} drawings: $differences differ"
[ "$differences" -eq 0 ]
