#!/usr/bin/env bash
# Installs the benchmark corpus: the real web pages of the npm package htmlparser-benchmark,
# unpacked into a cache outside the source tree. Prints the corpus folder on the last line.
#
#   bench/corpus.sh            # installs into $ZAN_BENCH_CORPUS (default ~/.cache/zanhtml-bench/corpus)
#   ZAN_BENCH_CORPUS=/data/c bench/corpus.sh
set -euo pipefail

readonly EXPECTED_PAGES=258
CORPUS_DIR="${ZAN_BENCH_CORPUS:-${XDG_CACHE_HOME:-$HOME/.cache}/zanhtml-bench/corpus}"

die() {
  echo "corpus.sh: $*" >&2
  exit 1
}

count_pages() { find "$1" -maxdepth 1 -type f -name '*.html' | wc -l; }

if [[ -d "$CORPUS_DIR" ]] && [[ "$(count_pages "$CORPUS_DIR")" -eq $EXPECTED_PAGES ]]; then
  echo "corpus.sh: corpus already present ($EXPECTED_PAGES pages)" >&2
  echo "$CORPUS_DIR"
  exit 0
fi

command -v npm >/dev/null 2>&1 ||
  die "npm is not installed; install it (apt-get install -y npm) or put the $EXPECTED_PAGES pages into $CORPUS_DIR yourself"
command -v tar >/dev/null 2>&1 || die "tar is not installed"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

echo "corpus.sh: fetching htmlparser-benchmark with npm pack" >&2
if ! (cd "$WORK" && npm pack htmlparser-benchmark --silent >pack.log 2>&1); then
  cat "$WORK/pack.log" >&2 || true
  die "npm pack htmlparser-benchmark failed (no network or no registry?); the corpus was not installed"
fi
TARBALL="$(find "$WORK" -maxdepth 1 -name 'htmlparser-benchmark-*.tgz' | head -n 1)"
[[ -n "$TARBALL" ]] || die "npm pack produced no tarball"

mkdir -p "$WORK/unpacked"
tar -xzf "$TARBALL" -C "$WORK/unpacked" || die "cannot unpack $TARBALL"
SRC="$WORK/unpacked/package/files"
[[ -d "$SRC" ]] || die "the package holds no files/ folder; its layout changed"

FOUND="$(count_pages "$SRC")"
[[ "$FOUND" -eq $EXPECTED_PAGES ]] ||
  die "the package holds $FOUND pages, expected $EXPECTED_PAGES; the corpus was not installed"

# Replace the cache as a whole so that a half-written corpus is never left behind.
mkdir -p "$(dirname "$CORPUS_DIR")"
STAGE="$(mktemp -d "$(dirname "$CORPUS_DIR")/.corpus.XXXXXX")"
cp "$SRC"/*.html "$STAGE"/
rm -rf "$CORPUS_DIR"
mv "$STAGE" "$CORPUS_DIR"

BYTES="$(cat "$CORPUS_DIR"/*.html | wc -c)"
echo "corpus.sh: installed $EXPECTED_PAGES pages, $BYTES bytes, into $CORPUS_DIR" >&2
echo "$CORPUS_DIR"
