#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer
# and libFuzzer) and runs each for a while, keeping its corpus and any crash
# under fuzz-out/.
#
#   tools/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
#
# Targets: drop_fuzzer (bytes as a dropped drawing), actions_fuzzer (bytes as
# a sequence of user actions), twin_fuzzer (bytes as an LF-only drawing and its
# CR LF twin, which must read the same). Default: 300 seconds each, all three.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(drop_fuzzer actions_fuzzer twin_fuzzer)

build=build/fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVALIS_FUZZ=ON -DORVALIS_BUILD_UI=OFF -DORVALIS_BUILD_BENCH=OFF \
  -DORVALIS_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" gen_terrain

out=fuzz-out
seeds="$out/seeds"
if [ ! -d "$seeds/twin_fuzzer" ]; then
  mkdir -p "$seeds/drop_fuzzer" "$seeds/actions_fuzzer" "$seeds/twin_fuzzer"
  for k in 2 3 5 8; do
    "$build/tools/gen_terrain" --grid "$k" --out "$seeds/drop_fuzzer/tri$k.dxf"
    "$build/tools/gen_terrain" --grid "$k" --quads --seed "$k" --out "$seeds/drop_fuzzer/quad$k.dxf"
  done
  printf '3DFACE\r' >"$seeds/drop_fuzzer/marker-only"
  printf '0\r\n3DFACE\r\n10\r\n1e999\r\n20\r\n0\r\n30\r\n1\r\n' >"$seeds/drop_fuzzer/huge"
  # Twins: the same drawings, read once without their CRs and once with them.
  cp "$seeds/drop_fuzzer"/* "$seeds/twin_fuzzer/"
  printf '0\n3dface\n8\n10\n5\n10\n10\n1\n20\n2\n 30\n3\n11\n4\n21\n5\n31\n6\n12\n7\n22\n8\n32\n9\n13\n1\n23\n1\n33\n1' \
    >"$seeds/twin_fuzzer/quirks"
  printf 'LWPOLYLINE\n0\n3DFACE\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n12\n1\n22\n1\n32\n1\n' \
    >"$seeds/twin_fuzzer/lwpolyline"
  # Actions: drop (6) a built-in drawing, then grid text (0), FIX (2),
  # Convert (4), A (3), vertical text (1), Save (5), focus (7), preview (8).
  printf '\x06\x00\x04\x03\x05' >"$seeds/actions_fuzzer/convert-save"
  printf '\x06\x02\x02\x02\x02\x02\x04\x05' >"$seeds/actions_fuzzer/fix-repeated"
  printf '\x06\x00\x04\x00\x01\x00\x05\x03\x08' >"$seeds/actions_fuzzer/grid-emptied"
  printf '\x06\x01\x04\x05\x06\x03\x02\x04\x05' >"$seeds/actions_fuzzer/zero-size"
  printf '\x06\x02\x02\x02\x02\x04\x03\x05\x07' >"$seeds/actions_fuzzer/negative"
fi

for t in "${targets[@]}"; do
  corpus="$out/corpus/$t"
  mkdir -p "$corpus" "$out/crashes/$t"
  echo "== $t for $seconds s"
  "$build/tests/fuzz/$t" "$corpus" "$seeds/$t" -max_total_time="$seconds" -timeout=20 \
    -rss_limit_mb=4096 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$out/crashes/$t/" 2>&1 | tail -n 25
done
