"""Python's html.parser over the corpus: every page is read and decoded first, then only the
parse is timed. The handlers add up the lengths of what they get. Prints one JSON line.

    python3 pyhtmlparser.py CORPUS_DIR
"""
import json
import os
import platform
import sys
import time
from html.parser import HTMLParser


class TouchingParser(HTMLParser):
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

    def handle_data(self, data):
        self.touched += len(data)

    def handle_comment(self, data):
        self.touched += len(data)

    def handle_decl(self, decl):
        self.touched += len(decl)

    def handle_pi(self, data):
        self.touched += len(data)

    def unknown_decl(self, data):
        self.touched += len(data)


def main():
    if len(sys.argv) != 2:
        print("usage: pyhtmlparser.py CORPUS_DIR", file=sys.stderr)
        return 2
    folder = sys.argv[1]
    names = sorted(n for n in os.listdir(folder) if n.endswith(".html"))
    raw = []
    for n in names:
        with open(os.path.join(folder, n), "rb") as f:
            raw.append(f.read())
    # Decoded up front, untimed: the parser takes text. Bytes that are not UTF-8 become U+FFFD.
    pages = [b.decode("utf-8", errors="replace") for b in raw]

    def one_pass():
        touched = 0
        start = time.perf_counter()
        for page in pages:
            p = TouchingParser()
            p.feed(page)
            p.close()
            touched += p.touched
        return (time.perf_counter() - start) * 1000.0, touched

    times = []
    touched = 0
    deadline = time.monotonic() + 8.0
    while len(times) < 3 or (time.monotonic() < deadline and len(times) < 5):
        ms, touched = one_pass()
        times.append(ms)
    print(json.dumps({
        "name": "peer/python_html.parser", "total_ms": min(times),
        "passes": len(times), "pages": len(pages), "bytes": sum(len(b) for b in raw),
        "touched": touched, "version": "Python " + platform.python_version(),
    }))
    return 0


if __name__ == "__main__":
    sys.exit(main())
