#!/usr/bin/env bash
# Runs the libFuzzer targets for a given time each.
#   fuzz/run.sh TARGET|all SECONDS [LIBFUZZER-ARGUMENT...]
#   JOBS=4 fuzz/run.sh fuzz_scan 600     four fuzzing processes sharing one corpus
#   ZAN_FUZZ_BIN=DIR fuzz/run.sh ...      run the binaries in DIR as they are, without building
# Builds the targets with clang in build-fuzz/ (or $ZAN_FUZZ_BUILD). New inputs go to
# build-fuzz/fuzz-work/TARGET/ (the seed corpus in fuzz/corpus/ is read, never written);
# crashes and property failures go to build-fuzz/fuzz-artifacts/. The inputs of past findings
# in fuzz/regressions/TARGET/ are seeds too. Exits non-zero when a target
# failed. Without clang or its libFuzzer runtime it says so and exits 0: nothing was fuzzed,
# and nothing is reported as passed.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
fuzz=$root/fuzz
build=${ZAN_FUZZ_BUILD:-$root/build-fuzz}
jobs=${JOBS:-1}

if (($# < 2)); then
  echo "usage: fuzz/run.sh TARGET|all SECONDS [LIBFUZZER-ARGUMENT...]" >&2
  exit 2
fi
which_target=$1
seconds=$2
shift 2

skip() {
  echo "fuzz: SKIPPED, nothing was fuzzed: $*" >&2
  exit 0
}

# clang and its fuzzer runtime: installed by the project's setup when missing and possible.
fuzzer_links() {
  local dir
  dir=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    >"$dir/probe.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$dir/probe.cpp" -o "$dir/probe" >/dev/null 2>&1
  local status=$?
  rm -rf "$dir"
  return $status
}
if ! command -v clang++ >/dev/null 2>&1 || ! fuzzer_links; then
  echo "fuzz: clang++ with libFuzzer not found; trying to install clang and libclang-rt-14-dev" >&2
  "$root/scripts/setup.sh" clang libclang-rt-14-dev >&2 || true
  command -v clang++ >/dev/null 2>&1 || skip "clang++ is not installed"
  fuzzer_links || skip "clang++ -fsanitize=fuzzer does not link (libclang-rt missing)"
fi

all_targets=()
for source in "$fuzz"/fuzz_*.cpp; do
  all_targets+=("$(basename "$source" .cpp)")
done
if [[ $which_target == all ]]; then
  targets=("${all_targets[@]}")
else
  targets=("$which_target")
fi

bin=${ZAN_FUZZ_BIN:-}
if [[ -z $bin ]]; then
  bin=$build/fuzz
  if [[ ! -f $build/CMakeCache.txt ]]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DZAN_BUILD_FUZZ=ON >/dev/null
  fi
  cmake --build "$build" -j"${JOBS:-$(nproc 2>/dev/null || echo 2)}" --target "${targets[@]}" >/dev/null
fi

# Longest input per target: documents a few kilobytes long, package files larger.
max_len() {
  case $1 in
  fuzz_package) echo 65536 ;;
  *) echo 4096 ;;
  esac
}

failed=()
for target in "${targets[@]}"; do
  binary=$bin/$target
  [[ -x $binary ]] || {
    echo "fuzz: $target was not built" >&2
    failed+=("$target")
    continue
  }
  work=$build/fuzz-work/$target
  artifacts=$build/fuzz-artifacts
  mkdir -p "$work" "$artifacts"
  args=(-max_total_time="$seconds" -max_len="$(max_len "$target")" -timeout=20
        -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$artifacts/$target-")
  case $target in
  fuzz_package) ;;
  fuzz_form) args+=(-dict="$fuzz/form.dict") ;;
  *) args+=(-dict="$fuzz/html.dict") ;;
  esac
  ((jobs > 1)) && args+=(-fork="$jobs")
  echo "=== fuzz: $target for ${seconds}s ($jobs process(es))"
  log=$build/fuzz-work/$target.log
  seeds=("$fuzz/corpus/$target")
  [[ -d $fuzz/regressions/$target ]] && seeds+=("$fuzz/regressions/$target")
  if "$binary" "${args[@]}" "$@" "$work" "${seeds[@]}" >"$log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
  else
    echo "fuzz: $target FAILED; input and report:" >&2
    grep -E 'ERROR|property failed|runtime error|Test unit written' "$log" >&2 || tail -n 30 "$log" >&2
    failed+=("$target")
  fi
done

if ((${#failed[@]} > 0)); then
  echo "fuzz: failures in ${failed[*]} (artifacts in $build/fuzz-artifacts)" >&2
  exit 1
fi
echo "fuzz: ${targets[*]}: no failure"
