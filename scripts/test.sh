#!/usr/bin/env bash
# Builds everything the tests need and runs every test.
#   [JOBS=N] scripts/test.sh [--sanitize] [CTEST-ARGUMENT...]
# Release build in build/; with --sanitize an AddressSanitizer + UndefinedBehaviorSanitizer
# build in build-asan/ where every finding is fatal. Further arguments go to ctest
# (for example -R framework or -L install).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# JOBS limits the build's and the tests' parallel jobs (default: one per processor).
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
if [[ ! $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "JOBS must be a positive whole number, not '$jobs'" >&2
  exit 2
fi

sanitize=0
ctest_args=()
for arg in "$@"; do
  case $arg in
  --sanitize) sanitize=1 ;;
  *) ctest_args+=("$arg") ;;
  esac
done

"$root/scripts/setup.sh"

if ((sanitize)); then
  build=$root/build-asan
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAN_SANITIZE=ON
  export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:print_stacktrace=1:abort_on_error=0
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
else
  build=$root/build
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZAN_SANITIZE=OFF
fi

cmake --build "$build" -j"$jobs"
cd "$build"
ctest --output-on-failure --no-tests=error -j"$jobs" "${ctest_args[@]}"
