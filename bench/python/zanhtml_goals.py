"""The Python module's shapes beside html.parser and lxml (a target object), in one run over
the corpus; each page is read (and for the peers decoded) before the timing. Rows, each the
fastest of its passes, one JSON line each:

  tags        start and end tags with their attributes as (name, value) pairs, every string's
              length added up: html.parser's handle_starttag/handle_endtag, lxml's target
              start/end, zanhtml.scan(events="tag")
  summary     event counts and tag-name counts of every page: html.parser's handlers
              counting, zanhtml.summary()
  every       every event touched: lxml's target with every callback, zanhtml.scan()
  threads     zanhtml.summary() over the corpus on 1 and on 4 threads, each thread taking
              every fourth page (the work is split, not repeated)

    PYTHONPATH=BUILD/python python3 zanhtml_goals.py CORPUS_DIR
"""
import json
import os
import platform
import sys
import threading
from html.parser import HTMLParser

import zanhtml
# The timing loop and the touching of every event, as the scan benchmark beside this file has
# them (this folder is first on the path of a script run from it).
from zanhtml_scan import best, touch as touch_every

try:
    import lxml.etree as etree
except ImportError:  # python3-lxml
    etree = None


# --- tags with their attributes ---

class TagParser(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.touched = 0

    def handle_starttag(self, tag, attrs):
        self.touched += len(tag)
        for name, value in attrs:
            self.touched += len(name) + (len(value) if value is not None else 0)

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_endtag(self, tag):
        self.touched += len(tag)


class LxmlTagTarget:
    def __init__(self):
        self.touched = 0

    def start(self, tag, attrib):
        self.touched += len(tag)
        for name, value in attrib.items():
            self.touched += len(name) + len(value)

    def end(self, tag):
        self.touched += len(tag)

    def close(self):
        return self.touched


class LxmlEveryTarget(LxmlTagTarget):
    def data(self, data):
        self.touched += len(data)

    def comment(self, text):
        self.touched += len(text)

    def doctype(self, *args):
        self.touched += 1

    def pi(self, target, data=None):
        self.touched += len(target)


def lxml_pass(pages, target_type):
    touched = 0
    for page in pages:
        target = target_type()
        parser = etree.HTMLParser(target=target)
        parser.feed(page)
        touched += parser.close()
    return touched


def html_parser_pass(pages, parser_type, result):
    total = 0
    for page in pages:
        p = parser_type()
        p.feed(page)
        p.close()
        total += result(p)
    return total


def zan_tags(pages):
    touched = 0
    for page in pages:
        for _, (name, pairs), _, _ in zanhtml.scan(page, events="tag"):
            touched += len(name)
            for attribute, value in pairs:
                touched += len(attribute) + len(value)
    return touched


# --- counts ---

class CountingParser(HTMLParser):
    """What summary() gives, counted by html.parser's handlers: events by kind, tag names."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.events = {}
        self.tags = {}

    def count(self, kind):
        self.events[kind] = self.events.get(kind, 0) + 1

    def handle_starttag(self, tag, attrs):
        self.count("tag")
        self.tags[tag] = self.tags.get(tag, 0) + 1

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_endtag(self, tag):
        self.count("tag")
        name = "/" + tag
        self.tags[name] = self.tags.get(name, 0) + 1

    def handle_data(self, data):
        self.count("text")

    def handle_comment(self, data):
        self.count("comment")

    def handle_decl(self, decl):
        self.count("decl")


def summaries_on_threads(pages, threads):
    results = [0] * threads

    def work(k):
        results[k] = sum(zanhtml.summary(p)["events"]["OnTag"] for p in pages[k::threads])

    running = [threading.Thread(target=work, args=(k,)) for k in range(threads)]
    for t in running:
        t.start()
    for t in running:
        t.join()
    return sum(results)


def main():
    if len(sys.argv) != 2:
        print("usage: zanhtml_goals.py CORPUS_DIR", file=sys.stderr)
        return 2
    folder = sys.argv[1]
    names = sorted(n for n in os.listdir(folder) if n.endswith(".html"))
    raw = []
    for n in names:
        with open(os.path.join(folder, n), "rb") as f:
            raw.append(f.read())
    text = [b.decode("utf-8", errors="replace") for b in raw]
    common = {"pages": len(raw), "bytes": sum(map(len, raw)),
              "version": "zanhtml %s, Python %s" % (zanhtml.__version__,
                                                    platform.python_version())}

    def row(name, one_pass, **extra):
        ms, passes, result = best(one_pass, **extra)
        print(json.dumps({"name": name, "total_ms": ms, "passes": passes, "result": result,
                          **common}), flush=True)

    row("python/tags_html.parser", lambda: html_parser_pass(text, TagParser, lambda p: p.touched))
    if etree is not None:
        row("python/tags_lxml_target", lambda: lxml_pass(raw, LxmlTagTarget))
    row("python/tags_zanhtml.scan_events", lambda: zan_tags(raw))

    row("python/summary_html.parser",
        lambda: html_parser_pass(text, CountingParser, lambda p: p.events.get("tag", 0)))
    row("python/summary_zanhtml.summary",
        lambda: sum(zanhtml.summary(p)["events"]["OnTag"] for p in raw))

    if etree is not None:
        row("python/every_lxml_target", lambda: lxml_pass(raw, LxmlEveryTarget))
    row("python/every_zanhtml.scan", lambda: sum(touch_every(zanhtml.scan(p)) for p in raw))

    for threads in (1, 4):
        row("python/summary_threads_%d" % threads, lambda: summaries_on_threads(raw, threads),
            least=5, most=15)
    return 0


if __name__ == "__main__":
    sys.exit(main())
