#!/usr/bin/env bash
# Instruction counts of one pass over the corpus under callgrind: stable on a noisy machine
# where times are not. For each entry prints instructions per corpus byte, the ratio to the
# core scan and the functions that execute the most instructions (self cost).
#
#   bench/profile.sh [ENTRY_REGEX]    # after bench/run.sh; default: the entries the targets name
#
# Builds zan_bench and qzscan with -O3 -g into $ZAN_BENCH_BUILD/prof (default build-bench/prof).
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/.." && pwd)"
BUILD="${ZAN_BENCH_BUILD:-$ROOT/build-bench}/prof"
FILTER="${1:-^(zan/core_scan|zan/reference_scan|zan/component|peer/htmlcxx_sax|baseline/memchr_lt)/}"
TOP="${ZAN_BENCH_TOP:-8}"

command -v valgrind >/dev/null 2>&1 || {
  echo "profile.sh: valgrind is not installed (apt-get install -y valgrind)" >&2
  exit 1
}
CORPUS="$("$HERE/corpus.sh" | tail -n 1)"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O3 -g -DNDEBUG" -DZAN_BUILD_BENCH=ON -DZAN_BUILD_TESTS=OFF \
  -DZAN_BUILD_EXAMPLES=OFF -DZAN_BUILD_PACKAGES=OFF >"$BUILD-configure.log" 2>&1 ||
  { cat "$BUILD-configure.log" >&2; exit 1; }
cmake --build "$BUILD" -j "${ZAN_BENCH_JOBS:-${JOBS:-6}}" --target zan_bench qzscan >/dev/null
OUT="$BUILD/callgrind"
rm -rf "$OUT"
mkdir -p "$OUT"
BYTES="$(cat "$CORPUS"/*.html | wc -c)"

mapfile -t ENTRIES < <("$BUILD/bench/zan_bench" --corpus="$CORPUS" --benchmark_list_tests \
  --benchmark_filter="$FILTER" | sed 's|/real_time$||')
for entry in "${ENTRIES[@]}"; do
  file="$OUT/${entry//\//_}.out"
  # One iteration: under callgrind the first one already lasts longer than the minimum time.
  valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$file" \
    "$BUILD/bench/zan_bench" --corpus="$CORPUS" --benchmark_filter="^$entry/" \
    --benchmark_min_time=0.000001 >"$file.log" 2>&1 &
done
# qzscan as a whole process, start-up and output included.
valgrind --tool=callgrind --callgrind-out-file="$OUT/qzscan.out" "$BUILD/tools/qzscan/qzscan" \
  --format=jsonl "$CORPUS"/*.html >/dev/null 2>"$OUT/qzscan.out.log" &
wait

total_of() { callgrind_annotate "$1" 2>/dev/null | sed -n 's/^ *\([0-9,]*\) .*PROGRAM TOTALS.*/\1/p' | tr -d ,; }
CORE="$(total_of "$OUT/zan_core_scan.out" 2>/dev/null || true)"
printf '%-34s %15s %9s %8s\n' "entry" "instructions" "per byte" "x core"
for file in "$OUT"/*.out; do
  name="$(basename "$file" .out)"
  ir="$(total_of "$file")"
  [[ -n "$ir" ]] || continue
  ratio=""
  [[ -n "$CORE" ]] && ratio="$(awk -v a="$ir" -v b="$CORE" 'BEGIN { printf "%.2f", a / b }')"
  printf '%-34s %15s %9.2f %8s\n' "$name" "$ir" "$(awk -v a="$ir" -v b="$BYTES" 'BEGIN { print a / b }')" "$ratio"
done
for file in "$OUT"/*.out; do
  echo
  echo "== $(basename "$file" .out): top $TOP functions by own instructions"
  callgrind_annotate --inclusive=no "$file" 2>/dev/null |
    sed -n '/file:function/,/^$/p' | sed -n "3,$((TOP + 2))p" | cut -c1-160
done
