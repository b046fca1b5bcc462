#!/usr/bin/env bash
# Hostile documents at two sizes: each must take time linear in its size and memory within a
# small multiple of it.
#   fuzz/pathological.sh [MEGABYTES]      default 100: every kind at MEGABYTES/2 and MEGABYTES
# Builds zan_pathological in build-rel/ (or $ZAN_REL_BUILD, Release) and prints, per kind, the
# parse time at both sizes, their ratio (2 means linear), and the peak resident size as a
# multiple of the larger document. Not part of the test run: it needs a few GB and minutes.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZAN_REL_BUILD:-$root/build-rel}
megabytes=${1:-100}

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j"${JOBS:-$(nproc 2>/dev/null || echo 2)}" --target zan_pathological >/dev/null
program=$build/tests/reliability/zan_pathological

large=$((megabytes * 1000000))
small=$((large / 2))
printf '%-22s %10s %10s %7s %10s %8s\n' kind "t(${megabytes}/2)" "t(${megabytes})" ratio "rss(MB)" "rss/doc"
for kind in $("$program" list | awk '{print $1}'); do
  read -r _ _ _ t1 _ _ < <("$program" "$kind" "$small")
  read -r _ _ _ t2 _ rss < <("$program" "$kind" "$large")
  awk -v k="$kind" -v a="$t1" -v b="$t2" -v r="$rss" -v n="$large" 'BEGIN {
    ratio = (a > 0.0005) ? b / a : 0
    printf "%-22s %9.3fs %9.3fs %7.2f %10.0f %8.1f\n", k, a, b, ratio, r / 1024, r * 1024 / n
  }'
done
echo "ratio: parse time at the full size over the half size (2.0 is linear, 4.0 quadratic);"
echo "rss/doc: peak resident size over the document size (the document, its lines and the"
echo "cached text are each about one size; line-breaks costs a list item per empty line)."
