#!/usr/bin/env bash
# The whole job (drop, Convert at N = 8, A, Save, and the preview) on a
# 2-million-face drawing, by the Windows build under Wine against the Linux
# build, in the same run; both also against the floor, a plain read of the
# same file into memory (tools/plain_read).
#
#   bench/windows_job.sh LINUX_BUILD WINDOWS_BUILD [WORK_DIR] [FACES] [REPEATS]
#
# The drawing comes from tools/gen_terrain (a K x K vertex grid, 2 (K - 1)^2
# faces) and is kept in WORK_DIR (default /tmp/orvalis-e2e, shared with
# bench/e2e_bench) for the next run. The runs are interleaved, so that a busy
# moment of the machine hits all three, and each time quoted is the fastest
# of REPEATS (default 5); the slowest is shown beside it as the noise. Wine's
# server is kept running throughout, so that Wine's own start (about 0.6 s
# when its server is down) is not counted: on Windows there is none.
# ORVALIS_THREADS is passed on to both builds.
set -euo pipefail
linux_build="$(cd "$1" && pwd)"
windows_build="$(cd "$2" && pwd)"
work="${3:-/tmp/orvalis-e2e}"
faces="${4:-2000000}"
repeats="${5:-5}"
wine_run="$(cd "$(dirname "$0")/../tools" && pwd)/wine_run.sh"
prefix="$windows_build/wine-prefix"
mkdir -p "$work"

k="$(awk -v f="$faces" 'BEGIN { printf "%d", sqrt(f / 2) + 0.5 + 1 }')"
drawing="terrain$faces.dxf"
if [ ! -s "$work/$drawing" ]; then
  "$linux_build/tools/gen_terrain" --grid "$k" --out "$work/$drawing"
fi
for side in linux windows; do
  mkdir -p "$work/$side"
  ln -sf "../$drawing" "$work/$side/$drawing"
done

# Seconds the command takes, standard output dropped; fails when it fails.
seconds() {
  local start="$EPOCHREALTIME"
  "$@" >/dev/null
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }'
}
job=(-q -n 8 -a -p preview.bmp "$drawing")

# The prefix, made once; wine_run.sh keeps its server up a minute after
# each program, longer than any gap between the runs below.
"$wine_run" --prefix "$prefix" cmd /c exit >/dev/null
trap 'WINEPREFIX="$prefix" timeout 30 wineserver -k || true' EXIT
"$linux_build/tools/plain_read" "$work/$drawing" >/dev/null  # the page cache warm

reads=()
linux=()
windows=()
for ((i = 0; i < repeats; ++i)); do
  reads+=("$("$linux_build/tools/plain_read" "$work/$drawing")")
  linux+=("$(cd "$work/linux" && seconds "$linux_build/cli/orvalis-convert" "${job[@]}")")
  windows+=("$(cd "$work/windows" &&
               seconds "$wine_run" --prefix "$prefix" "$windows_build/cli/orvalis-convert.exe" \
                       "${job[@]}")")
done
for f in terrain$faces.bmp terrain$faces.ter preview.bmp; do
  cmp -s "$work/linux/$f" "$work/windows/$f" || { echo "$f differs between the builds" >&2; exit 1; }
done

fastest() { printf '%s\n' "$@" | sort -g | head -n 1; }
slowest() { printf '%s\n' "$@" | sort -g | tail -n 1; }
read_s="$(fastest "${reads[@]}")"
linux_s="$(fastest "${linux[@]}")"
windows_s="$(fastest "${windows[@]}")"
echo "drawing: $drawing, $(($(stat -c %s "$work/$drawing") / 1000000)) MB," \
     "$((2 * (k - 1) * (k - 1))) faces; N = 8; threads: ${ORVALIS_THREADS:-one per core}" \
     "($(nproc) cores); fastest of $repeats (slowest)"
printf '%-28s %7s s (%s)\n' "plain read" "$read_s" "$(slowest "${reads[@]}")"
printf '%-28s %7s s (%s)  %5.2f x read\n' "Linux orvalis-convert" "$linux_s" \
       "$(slowest "${linux[@]}")" "$(awk -v a="$linux_s" -v b="$read_s" 'BEGIN{print a/b}')"
printf '%-28s %7s s (%s)  %5.2f x read\n' "Windows build under Wine" "$windows_s" \
       "$(slowest "${windows[@]}")" "$(awk -v a="$windows_s" -v b="$read_s" 'BEGIN{print a/b}')"
awk -v w="$windows_s" -v l="$linux_s" 'BEGIN {
  printf "Windows / Linux: %.2f (goal: 1.30 at most)\n", w / l
}'
