"""Prints the benchmark table of one run of bench/run.sh: every entry with its total time over
the corpus, MB/s (10^6 bytes of the corpus as read from disk, per second), ms per page and its
ratio to the core scan; then the machine line and the targets.

    python3 report.py RESULTS_DIR

RESULTS_DIR holds zan_bench.json (Google Benchmark, with the aggregate "min"), any number of
*.entry.json files with one entry each ({"name", "total_ms", ...}), and memory.json.
"""
import glob
import json
import os
import platform
import subprocess
import sys

LABELS = {
    "zan/core_scan": "core scan (fast path), switches on",
    "zan/core_scan_switches_off": "core scan (fast path), switches off",
    "zan/stream_scan_64k": "core scan as a stream, 64 KiB pieces, switches on",
    "zan/reference_scan": "core scan (reference loop), switches on",
    "capi/scan": "C API zanhtml_scan, C callbacks, switches on",
    "capi/scan_lines": "C API zanhtml_scan with ZANHTML_LINES (qzscan's text)",
    "capi/stream_64k": "C API stream, 64 KiB pieces, switches on",
    "zan/component_from_text": "component, from text",
    "zan/set_text": "Content()->SetText alone (the split)",
    "zan/component": "component, 7 handlers, switches on",
    "zan/component_switches_off": "component, 7 handlers, switches off",
    "zan/component_with_join": "component, 7 handlers, on, join timed",
    "qzscan": "qzscan --format=jsonl -j 1 (whole process)",
    "qzscan_j4": "qzscan --format=jsonl -j 4 (whole process)",
    "qzscan_4_processes": "4 qzscan -j 1 processes at once, a quarter each",
    "qzscan_warc": "qzscan stats -j 1, the corpus as one .warc",
    "qzscan_warc_gz": "qzscan stats -j 1, as .warc.gz (the build's inflater)",
    "qzscan_warc_gz_zlib": "qzscan stats -j 1, as .warc.gz (zlib's inflate)",
    "qzscan_warc_gz_j4": "qzscan stats -j 4, as one .warc.gz",
    "peer/htmlcxx_sax": "htmlcxx SAX + parseAttributes",
    "peer/libxml2_sax": "libxml2 HTML SAX",
    "peer/gumbo_walk": "gumbo parse + tree walk",
    "peer/htmlparser2": "htmlparser2 (node)",
    "node/zanhtml": "zanhtml for Node, Parser, every event touched",
    "node/htmlparser2": "htmlparser2 beside it, every event touched",
    "node/zanhtml_tags": "zanhtml for Node, Parser, tags with attributes only",
    "node/htmlparser2_tags": "htmlparser2 beside it, tag handlers only",
    "peer/python_html.parser": "Python html.parser",
    "python/zanhtml.scan": "zanhtml.scan (Python), events touched",
    "python/zanhtml.scan_untouched": "zanhtml.scan (Python), untouched",
    "python/zanhtml.touch_only": "touching zanhtml.scan's events alone (Python loop)",
    "python/tags_html.parser": "tags + attribute pairs touched: html.parser",
    "python/tags_lxml_target": "tags + attribute pairs touched: lxml target",
    "python/tags_zanhtml.scan_events": "tags + attribute pairs touched: zanhtml.scan(events=\"tag\")",
    "python/summary_html.parser": "counts (events, tag names): html.parser handlers",
    "python/summary_zanhtml.summary": "counts (events, tag names): zanhtml.summary",
    "python/every_lxml_target": "every event touched: lxml target",
    "python/every_zanhtml.scan": "every event touched: zanhtml.scan",
    "python/summary_threads_1": "zanhtml.summary, 1 thread",
    "python/summary_threads_4": "zanhtml.summary, 4 threads",
    "python/zanhtml.cluster_serial": "zanhtml.cluster --serial (per corpus, over 1 GB)",
    "python/zanhtml.cluster_4": "zanhtml.cluster, 4 worker processes (per corpus, over 1 GB)",
    "baseline/memchr_lt": "baseline: memchr '<'",
    "baseline/byte_sum": "baseline: byte sum",
}
ORDER = list(LABELS)
FEW_MB = 8 * 1024 * 1024  # what "a few MB" of fixed cost is taken to be


def cpu_model():
    try:
        out = subprocess.run(["lscpu"], capture_output=True, text=True, check=False).stdout
        for line in out.splitlines():
            if line.startswith("Model name:"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown CPU"


def load(results):
    entries, context = {}, {}
    path = os.path.join(results, "zan_bench.json")
    if os.path.exists(path):
        with open(path) as f:
            data = json.load(f)
        context = data.get("context", {})
        for b in data.get("benchmarks", []):
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "min":
                continue
            name = b["run_name"].removesuffix("/real_time")
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
            entries[name] = {"total_ms": b["real_time"] * scale}
    for path in sorted(glob.glob(os.path.join(results, "*.entry.json"))):
        with open(path) as f:
            e = json.load(f)
        entries[e["name"]] = e
    memory = None
    path = os.path.join(results, "memory.json")
    if os.path.exists(path):
        with open(path) as f:
            memory = json.load(f)
    return entries, context, memory


def main():
    results = sys.argv[1] if len(sys.argv) > 1 else "."
    entries, context, memory = load(results)
    corpus_bytes = int(context.get("corpus_bytes", 0)) or 24580483
    pages = int(context.get("corpus_pages", 0)) or 258
    core = entries.get("zan/core_scan", {}).get("total_ms")

    rows = [("name", "total ms", "MB/s", "ms/page", "x core")]
    for name in ORDER + sorted(set(entries) - set(ORDER)):
        if name not in entries:
            if name in LABELS:
                rows.append((LABELS[name], "skipped", "", "", ""))
            continue
        if "total_ms" not in entries[name]:
            continue  # a figure of its own, printed under the table
        ms = entries[name]["total_ms"]
        rows.append((LABELS.get(name, name), f"{ms:.1f}", f"{corpus_bytes / ms / 1e3:.0f}",
                     f"{ms / pages:.3f}", f"{ms / core:.2f}" if core else ""))
    widths = [max(len(r[i]) for r in rows) for i in range(5)]
    line = "| " + " | ".join("{:<%d}" % widths[0] if i == 0 else "{:>%d}" % widths[i]
                               for i in range(5)) + " |"
    print(line.format(*rows[0]))
    print("|" + "|".join(("-" * (w + 2)) if i == 0 else ("-" * (w + 1) + ":")
                         for i, w in enumerate(widths)) + "|")
    for r in rows[1:]:
        print(line.format(*r))
    print()
    print(f"- Corpus: {pages} pages, {corpus_bytes} bytes. CPU: {cpu_model()}. "
          f"Compiler: {context.get('compiler', '?')}, flags: {context.get('flags', '?')}. "
          "Single-threaded but for qzscan -j 4 and the four processes; fastest of the runs."
          + (f" Load average at the start: {context['load_avg'][0]:.1f}."
             if context.get("load_avg") else ""))
    for name in ("peer/htmlparser2", "node/zanhtml", "peer/python_html.parser",
                 "python/zanhtml.scan"):
        if name in entries and "version" in entries[name]:
            print(f"- {LABELS[name]}: {entries[name]['version']}.")
    short = {"qzscan": "-j 1", "qzscan_j4": "-j 4", "qzscan_4_processes": "4 processes"}
    timed = [n for n in short if "median_ms" in entries.get(n, {})]
    if timed:
        medians = ", ".join(f"{short[n]} {entries[n]['median_ms']:.1f} ms" for n in timed)
        print(f"- qzscan rows: the fastest of {entries[timed[0]]['runs']} runs each, timed in "
              f"turns; the medians: {medians}.")
    if "start_ms" in entries.get("python/zanhtml.cluster_start_4", {}):
        print(f"- zanhtml.cluster rows: over {entries['python/zanhtml.cluster_4']['copies']} "
              "copies of the corpus, per copy; starting the LocalCluster of 4 workers took "
              f"{entries['python/zanhtml.cluster_start_4']['start_ms']:.0f} ms, not counted.")
    if memory:
        print(f"- qzscan peak memory on one {memory['file_bytes']}-byte file: max RSS "
              f"{memory['max_rss_kb']} kB ({memory['max_rss_kb'] * 1024 / memory['file_bytes']:.2f}"
              " x the file).")

    def t(name):
        return entries.get(name, {}).get("total_ms")

    checks = []
    if core:
        checks.append(("core scan >= 1 GB/s", corpus_bytes / core / 1e6 >= 1.0,
                       f"{corpus_bytes / core / 1e6:.2f} GB/s"))
        if t("baseline/memchr_lt"):
            r = core / t("baseline/memchr_lt")
            checks.append(("core scan <= 4.5 x memchr", r <= 4.5, f"{r:.1f} x"))
    if t("zan/component") and t("peer/htmlcxx_sax"):
        r = t("peer/htmlcxx_sax") / t("zan/component")
        checks.append(("component >= 2 x as fast as htmlcxx", r >= 2.0, f"{r:.2f} x"))
    if t("zan/component_from_text") and t("peer/htmlcxx_sax"):
        r = t("peer/htmlcxx_sax") / t("zan/component_from_text")
        checks.append(("component from text >= 2.5 x as fast as htmlcxx", r >= 2.5, f"{r:.2f} x"))
    if t("zan/component_from_text") and core:
        r = t("zan/component_from_text") / core
        checks.append(("component from text <= 2 x core scan", r <= 2.0, f"{r:.2f} x"))
    if t("zan/component") and t("qzscan"):
        r = t("qzscan") / t("zan/component")
        checks.append(("qzscan jsonl <= 3 x component", r <= 3.0, f"{r:.2f} x"))
        checks.append(("qzscan jsonl -j 1 <= 1.8 x component", r <= 1.8, f"{r:.2f} x"))
    if t("qzscan") and t("peer/htmlcxx_sax"):
        r = t("peer/htmlcxx_sax") / t("qzscan")
        checks.append(("qzscan jsonl -j 1 at least as fast as htmlcxx", r >= 1.0, f"{r:.2f} x"))
    if t("qzscan") and t("qzscan_j4"):
        r = t("qzscan") / t("qzscan_j4")
        checks.append(("qzscan jsonl -j 4 >= 3 x as fast as -j 1", r >= 3.0, f"{r:.2f} x"))
    if t("qzscan_warc") and t("qzscan_warc_gz"):
        r = t("qzscan_warc_gz") / t("qzscan_warc")
        checks.append((".warc.gz <= 1.3 x the same crawl as .warc", r <= 1.3, f"{r:.2f} x"))
    if t("qzscan_warc_gz") and t("qzscan_warc_gz_j4"):
        r = t("qzscan_warc_gz") / t("qzscan_warc_gz_j4")
        checks.append(("one crawl file, -j 4 >= 2.5 x as fast as -j 1", r >= 2.5, f"{r:.2f} x"))
    if t("python/zanhtml.scan") and t("peer/python_html.parser"):
        r = t("peer/python_html.parser") / t("python/zanhtml.scan")
        checks.append(("zanhtml.scan >= 20 x as fast as html.parser", r >= 20.0, f"{r:.1f} x"))
        if t("python/zanhtml.touch_only"):
            # The Python loop over the events bounds any scan that returns them.
            r = t("peer/python_html.parser") / t("python/zanhtml.touch_only")
            checks.append(("(bound) html.parser / touching the events alone", r >= 20.0,
                           f"{r:.1f} x"))
    if t("capi/scan") and core:
        r = t("capi/scan") / core
        checks.append(("C API zanhtml_scan within 10 % of the core scan", r <= 1.10, f"{r:.2f} x"))
    if t("node/zanhtml") and t("node/htmlparser2"):
        r = t("node/htmlparser2") / t("node/zanhtml")
        checks.append(("Node, every event touched, >= 2 x as fast as htmlparser2", r >= 2.0,
                       f"{r:.2f} x"))
    if t("node/zanhtml_tags") and t("node/htmlparser2_tags"):
        r = t("node/htmlparser2_tags") / t("node/zanhtml_tags")
        checks.append(("Node, tags with attributes, >= 5 x as fast as htmlparser2", r >= 5.0,
                       f"{r:.2f} x"))
    def ratio(what, slow, fast, at_least):
        if t(slow) and t(fast):
            r = t(slow) / t(fast)
            checks.append((what, r >= at_least, f"{r:.2f} x"))

    ratio("tags, events=: >= 20 x html.parser", "python/tags_html.parser",
          "python/tags_zanhtml.scan_events", 20.0)
    ratio("tags, events=: >= 5 x lxml's target", "python/tags_lxml_target",
          "python/tags_zanhtml.scan_events", 5.0)
    ratio("summary() >= 40 x html.parser counting", "python/summary_html.parser",
          "python/summary_zanhtml.summary", 40.0)
    ratio("every event, scan(): >= 2 x lxml's target", "python/every_lxml_target",
          "python/every_zanhtml.scan", 2.0)
    ratio("summary() on 4 threads >= 3 x 1 thread", "python/summary_threads_1",
          "python/summary_threads_4", 3.0)
    ratio("zanhtml.cluster, 4 workers >= 3 x --serial", "python/zanhtml.cluster_serial",
          "python/zanhtml.cluster_4", 3.0)
    if memory:
        limit = 3 * memory["file_bytes"] + FEW_MB
        rss = memory["max_rss_kb"] * 1024
        checks.append(("qzscan peak RSS <= 3 x file + 8 MB", rss <= limit,
                       f"{rss / 1e6:.1f} MB of {limit / 1e6:.1f} MB allowed"))
    print()
    print("Targets:")
    for what, ok, figure in checks:
        print(f"- [{'met' if ok else 'MISSED'}] {what}: {figure}")
    if t("qzscan") and t("qzscan_4_processes"):
        # Not a goal: what four processes gain here bounds what four threads can.
        r = t("qzscan") / t("qzscan_4_processes")
        print(f"- (the machine) 4 processes at once vs -j 1: {r:.2f} x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
