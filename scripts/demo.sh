#!/usr/bin/env bash
# Builds what the main job needs (Release, in build/) and runs it on the bundled sample page.
#   [JOBS=N] scripts/demo.sh [FILE...]      (default: samples/sample.html)
# The main job is the command qzscan; without it, the example program print_events.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build
# JOBS limits the build's parallel jobs (default: one per processor).
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
if [[ ! $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "JOBS must be a positive whole number, not '$jobs'" >&2
  exit 2
fi

"$root/scripts/setup.sh"

# Build output is shown only when the build fails.
quietly() {
  local log
  log=$(mktemp)
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "demo: failed: $*" >&2
    exit 1
  fi
  rm -f "$log"
}

own_sample=0
if (($# == 0)); then
  set -- "$root/samples/sample.html"
  own_sample=1
fi

quietly cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release

if [[ -f $root/tools/qzscan/CMakeLists.txt ]]; then
  quietly cmake --build "$build" -j"$jobs" --target qzscan
  status=0
  "$build/tools/qzscan/qzscan" "$@" || status=$?
  # qzscan exits with 1 when it reported markup errors; the sample page holds some on purpose.
  if ((own_sample && status == 1)); then
    status=0
  fi
  exit "$status"
else
  quietly cmake --build "$build" -j"$jobs" --target print_events
  status=0
  for file in "$@"; do
    "$build/examples/print_events" "$file" || status=$?
  done
  exit "$status"
fi
