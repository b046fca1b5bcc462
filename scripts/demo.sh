#!/usr/bin/env bash
# Builds what the main job needs (Release, in build/) and runs it on the bundled sample page.
#   scripts/demo.sh [FILE...]      (default: samples/sample.html)
# The main job is the command qzscan; without it, the example program print_events.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build
jobs=$(nproc 2>/dev/null || echo 2)

"$root/scripts/setup.sh"

if (($# == 0)); then
  set -- "$root/samples/sample.html"
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null

if [[ -f $root/tools/qzscan/CMakeLists.txt ]]; then
  cmake --build "$build" -j"$jobs" --target qzscan >/dev/null
  exec "$build/tools/qzscan/qzscan" "$@"
else
  cmake --build "$build" -j"$jobs" --target print_events >/dev/null
  status=0
  for file in "$@"; do
    "$build/examples/print_events" "$file" || status=$?
  done
  exit "$status"
fi
