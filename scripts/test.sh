#!/usr/bin/env bash
# Builds everything the tests need and runs every test.
#   [JOBS=N] scripts/test.sh [--sanitize] [--clang] [--scalar] [--werror] [CTEST-ARGUMENT...]
# Release build in build/; with --sanitize an AddressSanitizer + UndefinedBehaviorSanitizer
# build in build-asan/ where every finding is fatal. --clang builds with clang++ instead of
# the default compiler (build-clang/, build-clang-asan/). --scalar builds the core's block
# searches in plain C++ (ZAN_SIMD=scalar), inflates crawls with zlib alone (ZAN_WARC_INFLATE=zlib)
# and builds only the library and its tests, without tools and packages (build-scalar/). --werror makes every warning an error. Further arguments go to
# ctest (for example -R framework or -L install).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# JOBS limits the build's and the tests' parallel jobs (default: one per processor).
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
if [[ ! $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "JOBS must be a positive whole number, not '$jobs'" >&2
  exit 2
fi

sanitize=0
clang=0
scalar=0
werror=OFF
ctest_args=()
for arg in "$@"; do
  case $arg in
  --sanitize) sanitize=1 ;;
  --clang) clang=1 ;;
  --scalar) scalar=1 ;;
  --werror) werror=ON ;;
  *) ctest_args+=("$arg") ;;
  esac
done

"$root/scripts/setup.sh"

build=$root/build
cmake_args=(-DZAN_WERROR=$werror)
if ((clang)); then
  build+=-clang
  cmake_args+=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)
fi
if ((sanitize)); then
  build+=-asan
  cmake_args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAN_SANITIZE=ON)
  export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:print_stacktrace=1:abort_on_error=0
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
else
  cmake_args+=(-DCMAKE_BUILD_TYPE=Release -DZAN_SANITIZE=OFF)
fi
if ((scalar)); then
  build+=-scalar
  cmake_args+=(-DZAN_SIMD=scalar -DZAN_WARC_INFLATE=zlib -DZAN_BUILD_TOOLS=OFF -DZAN_BUILD_PACKAGES=OFF
    -DZAN_BUILD_EXAMPLES=OFF -DZAN_INSTALL=OFF)
fi
cmake -S "$root" -B "$build" "${cmake_args[@]}"

cmake --build "$build" -j"$jobs"
cd "$build"
ctest --output-on-failure --no-tests=error -j"$jobs" "${ctest_args[@]}"
