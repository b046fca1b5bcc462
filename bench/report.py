"""Prints the benchmark table of one run of bench/run.sh: every entry with its total time over
the corpus, MB/s (10^6 bytes of the corpus as read from disk, per second), ms per page, its
ratio to the core scan and, where callgrind counted them, its instructions per corpus byte;
then the machine line and the targets. With --svg, also draws the table as a bar chart.

    python3 report.py RESULTS_DIR [--svg CHART.svg]

RESULTS_DIR holds zan_bench.json (Google Benchmark, with the aggregate "min"), any number of
*.entry.json files with one entry each ({"name", "total_ms", ...}; optional: "label", the
row's name in the table, "bytes", when the row's input is not the corpus, "median_ms",
"runs", "version"), instructions.json ({entry name: instructions per corpus byte}) and
memory.json. A row that is not in LABELS is shown by its "label" (or its name) after the
known ones, in the table and in the chart alike.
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
    "qzscan_text": "qzscan --format=text -j 1 (whole process)",
    "qzscan_small_files": "qzscan jsonl -j 1, 26,581 files of 1 KiB",
    "qzscan_small_joined": "qzscan jsonl -j 1, the same bytes as one file",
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
    path = os.path.join(results, "instructions.json")
    if os.path.exists(path):
        with open(path) as f:
            for name, per_byte in json.load(f).items():
                entries.setdefault(name, {})["instructions_per_byte"] = per_byte
    memory = None
    path = os.path.join(results, "memory.json")
    if os.path.exists(path):
        with open(path) as f:
            memory = json.load(f)
    return entries, context, memory


def label(name, entry):
    return LABELS.get(name) or entry.get("label") or name


def ordered(entries):
    """The names of the rows in table order: the known ones, then the others by name."""
    return [n for n in ORDER if n in entries] + sorted(set(entries) - set(ORDER))


def chart(path, entries, core, corpus_bytes):
    """A horizontal bar for each timed row, its length the time on a logarithmic scale (the
    rows span three orders of magnitude), with its ms and x core beside it."""
    rows = [(label(n, entries[n]), entries[n]["total_ms"]) for n in ordered(entries)
            if entries[n].get("total_ms")]
    if not rows:
        return
    import math
    from xml.sax.saxutils import escape
    left, bar_room, right, row_h, top = 390, 420, 150, 22, 44
    width, height = left + bar_room + right, top + row_h * len(rows) + 34
    lo = 10 ** math.floor(math.log10(min(ms for _, ms in rows)))
    hi = 10 ** math.ceil(math.log10(max(ms for _, ms in rows)))
    span = math.log10(hi / lo) or 1.0

    def x(ms):
        return left + bar_room * math.log10(ms / lo) / span

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'viewBox="0 0 {width} {height}" font-family="sans-serif" font-size="12">',
           f'<rect width="{width}" height="{height}" fill="white"/>',
           f'<text x="10" y="18" font-size="14" font-weight="bold">Time of each row, ms, '
           f'logarithmic (the corpus: {corpus_bytes / 1e6:.1f} MB); shorter is faster</text>']
    decade = lo
    while decade <= hi * 1.0001:
        gx = x(decade)
        out.append(f'<line x1="{gx:.1f}" y1="{top - 8}" x2="{gx:.1f}" '
                   f'y2="{top + row_h * len(rows)}" stroke="#ddd"/>')
        out.append(f'<text x="{gx:.1f}" y="{top + row_h * len(rows) + 16}" '
                   f'text-anchor="middle" fill="#555">{decade:g}</text>')
        decade *= 10
    for i, (name, ms) in enumerate(rows):
        y = top + i * row_h
        colour = "#3b75af" if name.startswith(("core", "component", "qzscan", "4 qzscan",
                                                 "zanhtml", "Content", "touching")) else "#aaa"
        out.append(f'<text x="{left - 8}" y="{y + 15}" text-anchor="end">{escape(name)}</text>')
        out.append(f'<rect x="{left}" y="{y + 3}" width="{max(x(ms) - left, 1):.1f}" '
                   f'height="{row_h - 6}" fill="{colour}"/>')
        note = f"{ms:.1f} ms" + (f", {ms / core:.2f} x core" if core else "")
        out.append(f'<text x="{max(x(ms), left) + 6:.1f}" y="{y + 15}" fill="#333">{note}</text>')
    out.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    args = sys.argv[1:]
    svg = None
    if "--svg" in args:
        k = args.index("--svg")
        svg = args[k + 1]
        del args[k:k + 2]
    results = args[0] if args else "."
    entries, context, memory = load(results)
    corpus_bytes = int(context.get("corpus_bytes", 0)) or 24580483
    pages = int(context.get("corpus_pages", 0)) or 258
    core = entries.get("zan/core_scan", {}).get("total_ms")

    rows = [("name", "total ms", "MB/s", "ms/page", "x core", "instr/B")]
    for name in ORDER + sorted(set(entries) - set(ORDER)):
        if name in entries and "total_ms" not in entries[name]:
            continue  # a figure of its own, printed under the table
        if name not in entries:
            if name in LABELS:
                rows.append((LABELS[name], "skipped", "", "", "", ""))
            continue
        e = entries[name]
        ms = e["total_ms"]
        per_byte = e.get("instructions_per_byte")
        rows.append((label(name, e), f"{ms:.1f}", f"{e.get('bytes', corpus_bytes) / ms / 1e3:.0f}",
                     f"{ms / pages:.3f}", f"{ms / core:.2f}" if core else "",
                     f"{per_byte:.2f}" if per_byte else ""))
    columns = len(rows[0])
    widths = [max(len(r[i]) for r in rows) for i in range(columns)]
    line = "| " + " | ".join("{:<%d}" % widths[0] if i == 0 else "{:>%d}" % widths[i]
                               for i in range(columns)) + " |"
    print(line.format(*rows[0]))
    print("|" + "|".join(("-" * (w + 2)) if i == 0 else ("-" * (w + 1) + ":")
                         for i, w in enumerate(widths)) + "|")
    for r in rows[1:]:
        print(line.format(*r))
    if svg:
        chart(svg, {n: e for n, e in entries.items() if "total_ms" in e}, core, corpus_bytes)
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
    timed = [n for n in ordered(entries) if "median_ms" in entries[n] and "total_ms" in entries[n]]
    if timed:
        medians = ", ".join(f"{label(n, entries[n])} {entries[n]['median_ms']:.1f} ms"
                            for n in timed)
        print(f"- Whole-process rows: the fastest of {entries[timed[0]].get('runs', '?')} runs "
              f"each, timed in turns; the medians: {medians}.")
    if any("instructions_per_byte" in e for e in entries.values()):
        print("- instr/B: instructions per corpus byte in one pass under callgrind (start-up "
              "included for whole processes), which stay the same on a busy machine.")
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
            checks.append(("core scan <= 3.5 x memchr (3 x the further goal)", r <= 3.5,
                           f"{r:.2f} x"))
    if t("zan/component") and t("peer/htmlcxx_sax"):
        r = t("peer/htmlcxx_sax") / t("zan/component")
        checks.append(("component >= 2 x as fast as htmlcxx", r >= 2.0, f"{r:.2f} x"))
    if t("zan/component_from_text") and t("peer/htmlcxx_sax"):
        r = t("peer/htmlcxx_sax") / t("zan/component_from_text")
        checks.append(("component from text >= 2.5 x as fast as htmlcxx", r >= 2.5, f"{r:.2f} x"))
    if t("zan/component_from_text") and core:
        r = t("zan/component_from_text") / core
        checks.append(("component from text <= 2 x core scan", r <= 2.0, f"{r:.2f} x"))
        checks.append(("component from text <= 1.6 x core scan", r <= 1.6, f"{r:.2f} x"))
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
    if core and t("qzscan"):
        r = t("qzscan") / core
        checks.append(("qzscan jsonl -j 1 <= 3 x core scan", r <= 3.0, f"{r:.2f} x"))
    if t("qzscan") and t("qzscan_text"):
        r = t("qzscan_text") / t("qzscan")
        checks.append(("qzscan text no slower than jsonl", r <= 1.0, f"{r:.2f} x jsonl"))
    small = entries.get("qzscan_small_files", {})
    if t("qzscan_small_files") and t("qzscan_small_joined") and small.get("files"):
        us = (t("qzscan_small_files") - t("qzscan_small_joined")) * 1e3 / small["files"]
        checks.append((f"{small['files']:,} small files <= 5 us a file above their bytes",
                       us <= 5.0, f"{us:.2f} us a file"))
    if core and entries.get("zan/core_scan", {}).get("instructions_per_byte"):
        memchr = entries.get("baseline/memchr_lt", {}).get("instructions_per_byte")
        per_byte = entries["zan/core_scan"]["instructions_per_byte"]
        checks.append(("(instructions) core scan per corpus byte", True,
                       f"{per_byte:.2f}" + (f", {per_byte / memchr:.1f} x memchr's" if memchr else "")))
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
