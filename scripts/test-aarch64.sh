#!/usr/bin/env bash
# Cross-builds for AArch64 with Debian's g++-aarch64-linux-gnu (build-aarch64/, NEON block
# searches, warnings as errors) and runs under qemu-user:
#   - the core and parser tests: every block search and classification against the character classes,
#     the fast scan against the reference scan, the cursor, the events of the component;
#   - the replays of the scanner's and the decoder's fuzz corpus (fast against reference);
#   - the qzscan contract tests and the writers' tests (the JSON and text escapes in every body);
# then scans the real-page corpus (bench/corpus.sh) with the AArch64 qzscan and with the host's
# (the Release build in build/, built here when missing) and requires the same output, byte
# for byte, and the same exit status.
#   scripts/test-aarch64.sh [--no-corpus]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
corpus=1
case ${1:-} in
--no-corpus) corpus=0 ;;
"") ;;
*) echo "usage: scripts/test-aarch64.sh [--no-corpus]" >&2; exit 2 ;;
esac

# zlib for the target (WARC input) comes from Debian's arm64 archive, which needs the
# architecture added once.
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  as_root=()
  (($(id -u) == 0)) || as_root=(sudo)
  "${as_root[@]}" dpkg --add-architecture arm64
fi
extra=(g++-aarch64-linux-gnu qemu-user zlib1g-dev:arm64)
# bench/corpus.sh fetches the pages with npm, when they are not in its cache yet.
if ((corpus)) && ! command -v npm >/dev/null 2>&1; then
  extra+=(npm)
fi
"$root/scripts/setup.sh" "${extra[@]}"

build=$root/build-aarch64
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-aarch64-linux-gnu.cmake" \
  -DZAN_GTEST_SOURCE_DIR=/usr/src/googletest -DZAN_WERROR=ON \
  -DZLIB_LIBRARY=/usr/lib/aarch64-linux-gnu/libz.a -DZLIB_INCLUDE_DIR=/usr/include \
  -DZAN_BUILD_PYTHON=OFF \
  -DZAN_BUILD_PACKAGES=OFF -DZAN_BUILD_EXAMPLES=OFF -DZAN_INSTALL=OFF
cmake --build "$build" -j"$jobs" --target core_tests parser_tests fuzz_scan_replay fuzz_translate_replay \
  qzscan qzscan_tests qzscan_writer_tests
# The libraries of the loader's own build, as in cmake/toolchain-aarch64-linux-gnu.cmake: a
# loader and a libc of two builds hang in the first pthread_create, so a mixed set is named here
# rather than left to time out in the tests.
qemu=(qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)
if "${qemu[@]}" -E LD_TRACE_LOADED_OBJECTS=1 "$build/tools/qzscan/qzscan" |
  grep -v -e '=> /usr/aarch64-linux-gnu/lib/' -e 'ld-linux-aarch64\.so' -e 'linux-vdso' >&2; then
  echo "aarch64: the libraries above do not come from /usr/aarch64-linux-gnu/lib" >&2
  exit 1
fi
cd "$build"
ctest --output-on-failure --no-tests=error -j"$jobs" -L '^(core|parser)$'
ctest --output-on-failure --no-tests=error -j"$jobs" \
  -R '^reliability\.corpus\.fuzz_(scan|translate)$|^QzscanContract\.|^Qzscan(JsonWriter|TextEscape)\.'
cd "$root"

((corpus)) || exit 0

pages=$("$root/bench/corpus.sh" | tail -n 1)
host_qzscan=$root/build/tools/qzscan/qzscan
if [[ ! -x $host_qzscan ]]; then
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release
  cmake --build "$root/build" -j"$jobs" --target qzscan
fi
mapfile -t files < <(find "$pages" -maxdepth 1 -type f -name '*.html' | sort)
out=$build/corpus
mkdir -p "$out"
failed=0
for options in "--format=jsonl" "--format=jsonl --no-translate --no-normalize" "--format=text"; do
  # shellcheck disable=SC2086 # the options are words
  host_status=0 && "$host_qzscan" $options "${files[@]}" >"$out/host.out" || host_status=$?
  # shellcheck disable=SC2086
  arm_status=0 && "${qemu[@]}" "$build/tools/qzscan/qzscan" $options "${files[@]}" \
    >"$out/aarch64.out" || arm_status=$?
  if [[ $host_status != "$arm_status" ]] || ! cmp "$out/host.out" "$out/aarch64.out"; then
    echo "aarch64: qzscan $options on ${#files[@]} pages: exit $arm_status, host $host_status;" \
      "first differences:" >&2
    diff "$out/host.out" "$out/aarch64.out" | head -n 20 >&2 || true
    failed=1
  else
    echo "aarch64: qzscan $options on ${#files[@]} pages: the same $(wc -c <"$out/host.out") bytes"
  fi
done
rm -f "$out/host.out" "$out/aarch64.out"
exit "$failed"
