#!/usr/bin/env bash
# The whole benchmark in one command: installs the corpus and the peers, builds zan_bench and
# qzscan (Release, build-bench/), runs everything single-threaded and prints one table.
#
#   bench/run.sh               # everything
#   bench/run.sh --build-only  # only install what the build needs and build (for CI)
#
# Environment: ZAN_BENCH_BUILD (build folder, default build-bench in the source tree),
# ZAN_BENCH_CORPUS and ZAN_BENCH_NODE (see corpus.sh and setup.sh), ZAN_BENCH_JOBS (default 6),
# ZAN_BENCH_REPETITIONS (default 5), ZAN_BENCH_ROUNDS (default 8, the qzscan rows). Raw
# results stay in $ZAN_BENCH_BUILD/bench-results.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/.." && pwd)"
BUILD="${ZAN_BENCH_BUILD:-$ROOT/build-bench}"
CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/zanhtml-bench"
NODE_DIR="${ZAN_BENCH_NODE:-$CACHE/node}"
JOBS="${ZAN_BENCH_JOBS:-${JOBS:-6}}"
REPS="${ZAN_BENCH_REPETITIONS:-5}"
RESULTS="$BUILD/bench-results"

say() { echo "run.sh: $*" >&2; }

BUILD_ONLY=0
[[ "${1:-}" == "--build-only" ]] && BUILD_ONLY=1

if [[ $BUILD_ONLY -eq 1 ]]; then
  "$HERE/setup.sh" --build-only
else
  CORPUS="$("$HERE/corpus.sh" | tail -n 1)"
  "$HERE/setup.sh"
fi
[[ $BUILD_ONLY -eq 1 ]] || command -v python3 >/dev/null 2>&1 || {
  say "python3 is needed to print the table"
  exit 1
}

say "configuring and building (Release, $BUILD)"
mkdir -p "$BUILD"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DZAN_BUILD_BENCH=ON \
  -DZAN_BUILD_TESTS=OFF -DZAN_BUILD_EXAMPLES=OFF -DZAN_BUILD_PACKAGES=OFF >"$BUILD/bench-configure.log" 2>&1 || {
  cat "$BUILD/bench-configure.log" >&2
  exit 1
}
grep -E "zan_bench:" "$BUILD/bench-configure.log" | sed 's/^-- /run.sh: /' >&2 || true
# The Python module when pybind11 was found: its rows run on the interpreter it is built for.
TARGETS=(zan_bench qzscan)
PY_MODULE=0
if grep -q "Python module: for" "$BUILD/bench-configure.log"; then
  TARGETS+=(zanhtml_python)
  PY_MODULE=1
fi
# The Node module when node and its headers were found (bindings/node/setup.sh installs them).
NODE_MODULE=0
if grep -q "Node module: for" "$BUILD/bench-configure.log"; then
  TARGETS+=(zanhtml_node)
  NODE_MODULE=1
fi
cmake --build "$BUILD" -j "$JOBS" --target "${TARGETS[@]}" >"$BUILD/bench-build.log" 2>&1 || {
  grep -E "error|Error" "$BUILD/bench-build.log" | head -n 40 >&2
  say "the build failed; the whole log is $BUILD/bench-build.log"
  exit 1
}
if [[ $BUILD_ONLY -eq 1 ]]; then
  say "built $BUILD/bench/zan_bench and $BUILD/tools/qzscan/qzscan"
  exit 0
fi
ZAN_BENCH="$BUILD/bench/zan_bench"
QZSCAN="$BUILD/tools/qzscan/qzscan"

rm -rf "$RESULTS"
mkdir -p "$RESULTS"
mapfile -t PAGES < <(find "$CORPUS" -maxdepth 1 -type f -name '*.html' | sort)

say "zan_bench: scanner, component, libraries and baselines ($REPS repetitions)"
"$ZAN_BENCH" --corpus="$CORPUS" --benchmark_repetitions="$REPS" \
  --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true \
  --benchmark_out="$RESULTS/zan_bench.json" --benchmark_out_format=json >"$RESULTS/zan_bench.log" 2>&1 || {
  cat "$RESULTS/zan_bench.log" >&2
  exit 1
}

# qzscan as a whole process over every page, output thrown away: one file at a time and four
# at once. Its exit status is 1 when a page holds a markup error, which real pages do, so the
# status is not checked here. A whole process moves more from run to run than a loop in one
# (start-up, page faults, the scheduler), and four threads feel the other tenants of a shared
# machine more than one: the rows are timed in turns, ZAN_BENCH_ROUNDS rounds (default 8) of
# 3 runs each after a warm-up run, so that all of them see the same spells of a busy machine,
# and the fastest run of each row counts. Beside them, what the machine itself gives four
# processes: `qzscan -j 1` four times at once, on a quarter of the pages each (xargs -P 4;
# their output is not in order), the most -j 4 could gain over -j 1 short of less work.
ROUNDS="${ZAN_BENCH_ROUNDS:-8}"
say "qzscan --format=jsonl -j 1 and -j 4 over the corpus, as a whole process ($ROUNDS rounds)"
LIST="$RESULTS/pages.list"
printf '%s\0' "${PAGES[@]}" >"$LIST"
QUARTER=$(((${#PAGES[@]} + 3) / 4))
ROWS=(qzscan qzscan_j4)
COMMANDS=(
  "$(printf '%q ' "$QZSCAN" --format=jsonl -j 1 "${PAGES[@]}")"
  "$(printf '%q ' "$QZSCAN" --format=jsonl -j 4 "${PAGES[@]}")"
)
# The corpus as one crawl file, a record a page (stats, whose output is small): plain, gzip (a
# member a record) with the inflater the build has and with zlib's, and on four threads.
CRAWL="$RESULTS/corpus"
python3 "$HERE/crawl.py" "$CORPUS" "$CRAWL"
ROWS+=(qzscan_warc qzscan_warc_gz qzscan_warc_gz_zlib qzscan_warc_gz_j4)
COMMANDS+=(
  "$(printf '%q ' "$QZSCAN" --format=stats -j 1 "$CRAWL.warc")"
  "$(printf '%q ' "$QZSCAN" --format=stats -j 1 "$CRAWL.warc.gz")"
  "$(printf '%q ' env ZAN_WARC_INFLATER=zlib "$QZSCAN" --format=stats -j 1 "$CRAWL.warc.gz")"
  "$(printf '%q ' "$QZSCAN" --format=stats -j 4 "$CRAWL.warc.gz")"
)
if command -v xargs >/dev/null 2>&1; then
  ROWS+=(qzscan_4_processes)
  COMMANDS+=("$(printf '%q ' xargs -0 -a "$LIST" -P 4 -n "$QUARTER" "$QZSCAN" --format=jsonl -j 1)")
fi
if command -v hyperfine >/dev/null 2>&1; then
  for ((ROUND = 1; ROUND <= ROUNDS; ROUND++)); do
    hyperfine --shell=none --ignore-failure --warmup 1 --runs 3 --style none \
      --export-json "$RESULTS/hyperfine.$ROUND.json" "${COMMANDS[@]}" >>"$RESULTS/hyperfine.log" 2>&1
  done
  python3 - "$RESULTS" "$ROUNDS" "${ROWS[@]}" <<'PY'
import json, os, statistics, sys
folder, rounds, rows = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
times = {name: [] for name in rows}
for k in range(1, rounds + 1):
    results = json.load(open(os.path.join(folder, "hyperfine.%d.json" % k)))["results"]
    for name, r in zip(rows, results):
        times[name] += r["times"]
for name, t in times.items():
    with open(os.path.join(folder, name + ".entry.json"), "w") as f:
        json.dump({"name": name, "total_ms": min(t) * 1e3, "median_ms": statistics.median(t) * 1e3,
                   "runs": len(t), "tool": "hyperfine, %d rounds in turns" % rounds}, f)
PY
else
  for ((ROUND = 1; ROUND <= ROUNDS; ROUND++)); do
    for K in "${!ROWS[@]}"; do
      T0="$(date +%s%N)"
      eval "${COMMANDS[$K]}" >/dev/null 2>&1 || true
      echo "$((($(date +%s%N) - T0) / 1000))" >>"$RESULTS/${ROWS[$K]}.times"
    done
  done
  for NAME in "${ROWS[@]}"; do
    python3 -c 'import json,statistics,sys; t=[int(x) for x in open(sys.argv[2])]; print(json.dumps({"name": sys.argv[1], "total_ms": min(t) / 1e3, "median_ms": statistics.median(t) / 1e3, "runs": len(t), "tool": "date loop, in turns"}))' \
      "$NAME" "$RESULTS/$NAME.times" >"$RESULTS/$NAME.entry.json"
  done
fi

# Peak memory on one large file: the whole corpus in one.
BIG="$CACHE/corpus-joined.html"
cat "${PAGES[@]}" >"$BIG"
if [[ -x /usr/bin/time ]]; then
  say "qzscan peak memory on one $(stat -c %s "$BIG")-byte file"
  /usr/bin/time -v "$QZSCAN" --format=jsonl -j 1 "$BIG" >/dev/null 2>"$RESULTS/memory.log" || true
  RSS="$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$RESULTS/memory.log")"
  if [[ -n "$RSS" ]]; then
    echo "{\"file_bytes\": $(stat -c %s "$BIG"), \"max_rss_kb\": $RSS}" >"$RESULTS/memory.json"
  else
    say "could not read the peak memory; see $RESULTS/memory.log"
  fi
else
  say "/usr/bin/time missing (apt-get install time); peak memory skipped"
fi

if [[ $NODE_MODULE -eq 1 ]]; then
  # In one process and in turns, the module and htmlparser2 (when installed) see the same
  # machine; one entry a line.
  say "zanhtml for Node beside htmlparser2, every event and tags only"
  node "$HERE/node/zanhtml_node.js" "$CORPUS" "$BUILD/node/zanhtml" "$NODE_DIR" >"$RESULTS/zanhtml_node.entries" ||
    { say "the Node rows failed; skipped"; rm -f "$RESULTS/zanhtml_node.entries"; }
else
  say "the Node module was not built (node or the Node-API headers missing); its rows are skipped"
fi
if command -v node >/dev/null 2>&1 && [[ -d "$NODE_DIR/node_modules/htmlparser2" ]]; then
  say "htmlparser2 under node"
  node "$HERE/peers/htmlparser2.js" "$CORPUS" "$NODE_DIR" >"$RESULTS/htmlparser2.entry.json" ||
    { say "htmlparser2 failed; skipped"; rm -f "$RESULTS/htmlparser2.entry.json"; }
else
  say "htmlparser2 not installed; skipped"
fi
# html.parser and the module's rows on the same interpreter: the one the module is built for.
PY="$(sed -n 's/^Python_EXECUTABLE:FILEPATH=//p' "$BUILD/CMakeCache.txt")"
[[ -n "$PY" ]] || PY=python3
say "Python's html.parser ($PY)"
"$PY" "$HERE/peers/pyhtmlparser.py" "$CORPUS" >"$RESULTS/pyhtmlparser.entry.json" ||
  { say "Python's html.parser failed; skipped"; rm -f "$RESULTS/pyhtmlparser.entry.json"; }
if [[ $PY_MODULE -eq 1 ]]; then
  say "zanhtml.scan from Python"
  PYTHONPATH="$BUILD/python" "$PY" "$HERE/python/zanhtml_scan.py" "$CORPUS" >"$RESULTS/zanhtml_scan.entries" ||
    { say "zanhtml.scan failed; skipped"; rm -f "$RESULTS/zanhtml_scan.entries"; }
  say "the Python shapes beside html.parser and lxml: tags, summary(), every event, threads"
  PYTHONPATH="$BUILD/python" "$PY" "$HERE/python/zanhtml_goals.py" "$CORPUS" >"$RESULTS/zanhtml_goals.entries" ||
    { say "the Python shapes failed; skipped"; rm -f "$RESULTS/zanhtml_goals.entries"; }
  say "zanhtml.cluster: --serial and 4 local worker processes over about 1 GB"
  PYTHONPATH="$BUILD/python" "$PY" "$HERE/python/zanhtml_cluster.py" "$CORPUS" >"$RESULTS/zanhtml_cluster.entries" ||
    { say "zanhtml.cluster failed; skipped"; rm -f "$RESULTS/zanhtml_cluster.entries"; }
else
  say "the Python module was not built (pybind11 missing); its rows are skipped"
fi
# One entry a file, as report.py reads them.
for f in "$RESULTS"/*.entries; do
  [[ -f "$f" ]] || continue
  n=0
  while IFS= read -r line; do
    n=$((n + 1))
    echo "$line" >"${f%.entries}.$n.entry.json"
  done <"$f"
done

echo >&2
python3 "$HERE/report.py" "$RESULTS" | tee "$RESULTS/table.md"
