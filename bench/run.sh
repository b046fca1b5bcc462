#!/usr/bin/env bash
# The whole benchmark in one command: installs the corpus and the peers, builds zan_bench and
# qzscan (Release, build-bench/), runs everything single-threaded and prints one table.
#
#   bench/run.sh               # everything
#   bench/run.sh --build-only  # only install what the build needs and build (for CI)
#
# Environment: ZAN_BENCH_BUILD (build folder, default build-bench in the source tree),
# ZAN_BENCH_CORPUS and ZAN_BENCH_NODE (see corpus.sh and setup.sh), ZAN_BENCH_JOBS (default 6),
# ZAN_BENCH_REPETITIONS (default 5), ZAN_BENCH_ROUNDS (default 8, the whole-process rows). Raw
# results stay in $ZAN_BENCH_BUILD/bench-results, the table in table.md, its chart in
# chart.svg.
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

# Whole-process rows, output thrown away, timed in turns. A whole process moves more from run
# to run than a loop in one (start-up, page faults, the scheduler), and several threads feel
# the other tenants of a shared machine more than one: the rows are timed in turns,
# ZAN_BENCH_ROUNDS rounds (default 8) of 3 runs each after a warm-up run, so that all of them
# see the same spells of a busy machine, and the fastest run of each row counts. qzscan's exit
# status is 1 when a page holds a markup error, which real pages do, so statuses are not
# checked here.
#
# A row is added with timed_row NAME LABEL [KEY=VALUE...] -- COMMAND...: its entry gets the
# label and the KEY=VALUE pairs (numbers stay numbers), and report.py shows it in the table
# and the chart like every other row.
ROUNDS="${ZAN_BENCH_ROUNDS:-8}"
ROWS=()
COMMANDS=()
timed_row() {
  local name="$1" label="$2"
  shift 2
  local extra=()
  while [[ $# -gt 0 && "$1" != "--" ]]; do
    extra+=("$1")
    shift
  done
  shift
  ROWS+=("$name")
  COMMANDS+=("$(printf '%q ' "$@")")
  python3 - "$RESULTS/$name.row.json" "$label" "${extra[@]}" <<'PY'
import json, sys
row = {"label": sys.argv[2]}
for pair in sys.argv[3:]:
    key, value = pair.split("=", 1)
    try:
        row[key] = int(value)
    except ValueError:
        row[key] = value
json.dump(row, open(sys.argv[1], "w"))
PY
}

# qzscan over every page: one file at a time, four at once, in text; beside them what the
# machine itself gives four processes: `qzscan -j 1` four times at once, on a quarter of the
# pages each (xargs -P 4; their output is not in order), the most -j 4 could gain over -j 1
# short of less work.
LIST="$RESULTS/pages.list"
printf '%s\0' "${PAGES[@]}" >"$LIST"
QUARTER=$(((${#PAGES[@]} + 3) / 4))
timed_row qzscan "qzscan --format=jsonl -j 1 (whole process)" -- "$QZSCAN" --format=jsonl -j 1 "${PAGES[@]}"
timed_row qzscan_j4 "qzscan --format=jsonl -j 4 (whole process)" -- "$QZSCAN" --format=jsonl -j 4 "${PAGES[@]}"
# The corpus as one crawl file, a record a page (stats, whose output is small): plain, gzip (a
# member a record) with the inflater the build has and with zlib's, and on four threads.
CRAWL="$RESULTS/corpus"
python3 "$HERE/crawl.py" "$CORPUS" "$CRAWL"
timed_row qzscan_warc "qzscan stats -j 1, the corpus as one .warc" -- \
  "$QZSCAN" --format=stats -j 1 "$CRAWL.warc"
timed_row qzscan_warc_gz "qzscan stats -j 1, as .warc.gz (the build's inflater)" -- \
  "$QZSCAN" --format=stats -j 1 "$CRAWL.warc.gz"
timed_row qzscan_warc_gz_zlib "qzscan stats -j 1, as .warc.gz (zlib's inflate)" -- \
  env ZAN_WARC_INFLATER=zlib "$QZSCAN" --format=stats -j 1 "$CRAWL.warc.gz"
timed_row qzscan_warc_gz_j4 "qzscan stats -j 4, as one .warc.gz" -- \
  "$QZSCAN" --format=stats -j 4 "$CRAWL.warc.gz"
if command -v xargs >/dev/null 2>&1; then
  timed_row qzscan_4_processes "4 qzscan -j 1 processes at once, a quarter each" -- \
    xargs -0 -a "$LIST" -P 4 -n "$QUARTER" "$QZSCAN" --format=jsonl -j 1
fi
timed_row qzscan_text "qzscan --format=text -j 1 (whole process)" -- "$QZSCAN" --format=text -j 1 "${PAGES[@]}"

# The cost of a file: the corpus cut into 26,581 files of 1 KiB (the pages joined, twice over),
# against the same bytes as one file; the difference over the files is what each file costs
# above its bytes. Made once, in the cache.
SMALL_FILES=26581
SMALL="$CACHE/small-files"
if [[ ! -f "$SMALL/done" ]] || [[ "$(cat "$SMALL/done")" != "$SMALL_FILES" ]]; then
  say "cutting the corpus into $SMALL_FILES files of 1 KiB ($SMALL)"
  rm -rf "$SMALL"
  mkdir -p "$SMALL/files"
  # head ends cat early: outside the pipeline, so that its SIGPIPE is no failure.
  head -c $((SMALL_FILES * 1024)) < <(cat "${PAGES[@]}" "${PAGES[@]}") >"$SMALL/joined.html"
  (cd "$SMALL/files" && split -b 1024 -a 5 -d --additional-suffix=.html "$SMALL/joined.html" f)
  (cd "$SMALL" && find files -name '*.html' | sort | tr '\n' '\0' >list)
  echo "$SMALL_FILES" >"$SMALL/done"
fi
timed_row qzscan_small_files "qzscan jsonl -j 1, $SMALL_FILES files of 1 KiB" \
  "bytes=$((SMALL_FILES * 1024))" "files=$SMALL_FILES" -- \
  sh -c 'cd "$1" && exec "$2" --format=jsonl -j 1 -0 --files-from=list' sh "$SMALL" "$QZSCAN"
timed_row qzscan_small_joined "qzscan jsonl -j 1, the same bytes as one file" \
  "bytes=$((SMALL_FILES * 1024))" -- "$QZSCAN" --format=jsonl -j 1 "$SMALL/joined.html"

say "${ROWS[*]} as whole processes, in turns ($ROUNDS rounds)"
if command -v hyperfine >/dev/null 2>&1; then
  for ((ROUND = 1; ROUND <= ROUNDS; ROUND++)); do
    hyperfine --shell=none --ignore-failure --warmup 1 --runs 3 --style none \
      --export-json "$RESULTS/hyperfine.$ROUND.json" "${COMMANDS[@]}" >>"$RESULTS/hyperfine.log" 2>&1
  done
  python3 - "$RESULTS" "$ROUNDS" "${ROWS[@]}" <<'PY'
import json, os, sys
folder, rounds, rows = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
for name in rows:
    open(os.path.join(folder, name + ".times"), "w").close()
for k in range(1, rounds + 1):
    results = json.load(open(os.path.join(folder, "hyperfine.%d.json" % k)))["results"]
    for name, r in zip(rows, results):
        with open(os.path.join(folder, name + ".times"), "a") as f:
            f.writelines("%d\n" % round(t * 1e6) for t in r["times"])
PY
  TOOL="hyperfine, $ROUNDS rounds in turns"
else
  # Without hyperfine: 3 runs of each row a round after one warm-up round, timed by date.
  for ((ROUND = 0; ROUND <= ROUNDS; ROUND++)); do
    for K in "${!ROWS[@]}"; do
      for ((RUN = 0; RUN < 3; RUN++)); do
        T0="$(date +%s%N)"
        eval "${COMMANDS[$K]}" >/dev/null 2>&1 || true
        [[ $ROUND -eq 0 ]] || echo "$((($(date +%s%N) - T0) / 1000))" >>"$RESULTS/${ROWS[$K]}.times"
      done
    done
  done
  TOOL="date loop, $ROUNDS rounds in turns"
fi
for NAME in "${ROWS[@]}"; do
  python3 - "$NAME" "$RESULTS" "$TOOL" <<'PY'
import json, os, statistics, sys
name, folder, tool = sys.argv[1:4]
t = [int(x) for x in open(os.path.join(folder, name + ".times"))]
entry = json.load(open(os.path.join(folder, name + ".row.json")))
entry.update({"name": name, "total_ms": min(t) / 1e3, "median_ms": statistics.median(t) / 1e3,
              "runs": len(t), "tool": tool})
json.dump(entry, open(os.path.join(folder, name + ".entry.json"), "w"))
PY
done

# Instructions per corpus byte of one pass under callgrind, which stay the same on a busy
# machine: the core scan and memchr (only the timed pass is counted: zan_bench toggles the
# collection around it) and qzscan -j 1 as a whole process.
if command -v valgrind >/dev/null 2>&1; then
  say "instructions per byte under callgrind: core scan, memchr, qzscan -j 1"
  BYTES="$(cat "${PAGES[@]}" | wc -c)"
  for ENTRY in zan/core_scan baseline/memchr_lt; do
    valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$RESULTS/callgrind.${ENTRY//\//_}" \
      "$ZAN_BENCH" --corpus="$CORPUS" --benchmark_filter="^$ENTRY/" \
      --benchmark_min_time=0.000001 >"$RESULTS/callgrind.${ENTRY//\//_}.log" 2>&1 &
  done
  valgrind --tool=callgrind --callgrind-out-file="$RESULTS/callgrind.qzscan" \
    "$QZSCAN" --format=jsonl -j 1 "${PAGES[@]}" >/dev/null 2>"$RESULTS/callgrind.qzscan.log" &
  wait
  python3 - "$RESULTS" "$BYTES" <<'PY'
import json, os, re, sys
folder, corpus = sys.argv[1], int(sys.argv[2])
counts = {}
for name, stem in (("zan/core_scan", "zan_core_scan"), ("baseline/memchr_lt", "baseline_memchr_lt"),
                   ("qzscan", "qzscan")):
    try:
        log = open(os.path.join(folder, "callgrind.%s%s" % (stem, ".log"))).read()
    except OSError:
        continue
    m = re.search(r"Collected : (\d+)", log)
    if m:
        counts[name] = int(m.group(1)) / corpus
json.dump(counts, open(os.path.join(folder, "instructions.json"), "w"))
PY
else
  say "valgrind missing (apt-get install valgrind); instructions per byte skipped"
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
python3 "$HERE/report.py" "$RESULTS" --svg "$RESULTS/chart.svg" | tee "$RESULTS/table.md"
say "the chart: $RESULTS/chart.svg (the README shows a copy, docs/bench-chart.svg)"
