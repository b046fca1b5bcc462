#!/usr/bin/env python3
"""qzscan's HTML report (--format=html) of hostile pages and of pages with every kind of block
and every error.

    report_test.py QZSCAN FIXTURES            the page's markup, read with html.parser
    report_test.py QZSCAN FIXTURES --browser  the page as headless Chromium renders it

The first checks that the report's markup holds nothing of the documents but text (no tag,
attribute, URL or style of theirs), and that the text of each numbered line is the document's
line, byte for byte, with the bytes that are no characters as escapes. The second has Chromium
render the report, reads the rendered page (--dump-dom) and checks that every kind is marked,
that the list of errors beside each source is what `qzscan --format=jsonl` reports and links to
marks on the right lines, and that none of the documents' scripts ran. Without Chromium it
skips (exit status 77).
"""

import html.parser
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77

# A page that tries everything a page can do to the one showing it: scripts, handlers,
# javascript: URLs, styles, elements that change how the rest is parsed, bytes that are no
# UTF-8, controls, characters that reorder text, and a NUL byte with a script after it.
HOSTILE = (
    b"<!DOCTYPE html>\n"
    b"<html><head><title>hostile</title>\n"
    b"<script>document.title = 'PWNED';"
    b" document.documentElement.setAttribute('data-pwned', 'script');</script>\n"
    b"<style>html { background: url(http://127.0.0.1:9/x.png) } p > a { color: red }</style>\n"
    b"<base href=\"http://127.0.0.1:9/\">\n"
    b"</head>\n"
    b"<body onload=\"document.documentElement.setAttribute('data-pwned', 'onload')\">\n"
    b"<!-- a comment --><img src=x onerror=\"document.documentElement.dataset.pwned = 1\">\n"
    b"<a href=\"javascript:document.title='PWNED'\" style=\"position:fixed;inset:0\">link</a>\n"
    b"<textarea></textarea><script>document.write('<p id=pwned>')</script>\n"
    b"<iframe srcdoc=\"<script>parent.document.title='PWNED'</script>\"></iframe>\n"
    b"<plaintext><b>not bold</b></plaintext>\n"
    b"text with a > in it\n"
    b"<a<b>\n"
    b"<p title=\"" + b"\xc3\xa9" * 3000 + b"\">" + b"long line <b>" * 700 + b"</p>\n"
    b"bytes: \xff\xfe caf\xc3\xa9 \x01 \x1b[31m red \xc2\x85 \xe2\x80\xae reversed \xe2\x80\xa8\n"
    b"\tcut \xe2\x82 short, and &lt;not a tag&gt; &amp; \"quoted\" 'single'\n"
    b"</body>\r\n"
    b"last line\x00<script>document.title = 'PWNED'</script>\n"
)

ALLOWED_TAGS = {
    "html", "head", "meta", "title", "style", "body", "header", "h1", "h2", "h3", "p", "main",
    "section", "div", "span", "a", "aside", "table", "tr", "td", "th", "ol", "li", "b",
    "footer", "small", "tbody",
}
ALLOWED_ATTRIBUTES = {
    "lang", "charset", "http-equiv", "content", "name", "class", "id", "href", "data-n", "title",
}
LINE_ID = re.compile(r"^(d[0-9]+(?:-[0-9]+)?)L([0-9]+)$")


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


class Page(html.parser.HTMLParser):
    """Elements with their attributes and the text of each line of each source, without the
    error marks in it."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.elements = []  # (tag, attributes, the ids of the enclosing line)
        self.lines = {}  # (document id, line) -> text
        self.mark_text = {}  # mark id -> its text
        self.title = ""
        self.style_count = 0
        self.open = []  # (tag, attributes)
        self.in_mark = None
        self.line = None
        self.last_line = None

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        if tag == "div" and LINE_ID.match(attributes.get("id", "")):
            m = LINE_ID.match(attributes["id"])
            self.line = self.last_line = (m.group(1), int(m.group(2)))
            check(attributes.get("data-n") == m.group(2), "line number " + attributes["id"])
            self.lines[self.line] = ""
        if tag == "div" and attributes.get("class") == "more":  # a long line goes on
            check(self.last_line is not None, "a row that goes on no line")
            self.line = self.last_line
        if tag == "a" and attributes.get("class") == "e":
            self.in_mark = attributes.get("id", "")
            self.mark_text[self.in_mark] = ""
        if tag == "style":
            self.style_count += 1
        self.elements.append((tag, attributes, self.line))
        if tag not in ("meta",):
            self.open.append((tag, attributes))

    def handle_endtag(self, tag):
        while self.open:
            t, attributes = self.open.pop()
            if t == "a" and attributes.get("class") == "e":
                self.in_mark = None
            if t == "div" and (LINE_ID.match(attributes.get("id", ""))
                               or attributes.get("class") == "more"):
                self.line = None
            if t == tag:
                break

    def handle_data(self, data):
        if self.open and self.open[-1][0] == "title":
            self.title += data
        if self.in_mark is not None:
            self.mark_text[self.in_mark] += data
        elif self.line is not None:
            self.lines[self.line] += data


def read_page(text):
    page = Page()
    page.feed(text)
    page.close()
    return page


def utf8_length(data, i):
    """The length of the well-formed UTF-8 sequence at data[i], 0 for none."""
    b = data[i]
    for length, low, high in ((2, 0xC2, 0xDF), (3, 0xE0, 0xEF), (4, 0xF0, 0xF4)):
        if low <= b <= high:
            try:
                data[i:i + length].decode("utf-8")
            except UnicodeDecodeError:
                return 0
            return length
    return 0


def steers(c):
    return (0x80 <= c <= 0x9F or c in (0x061C, 0x200E, 0x200F) or 0x2028 <= c <= 0x202E
            or 0x2066 <= c <= 0x2069)


def shown(line):
    """A line's bytes as the report shows them."""
    out = []
    i = 0
    while i < len(line):
        b = line[i]
        if b < 0x80:
            out.append(chr(b) if (b >= 32 and b != 127) or b == 9 else "\\x%02x" % b)
            i += 1
            continue
        length = utf8_length(line, i)
        if length == 0:
            out.append("\\x%02x" % b)
            i += 1
            continue
        c = line[i:i + length].decode("utf-8")
        out.append("\\u%04x" % ord(c) if steers(ord(c)) else c)
        i += length
    return "".join(out)


def source_lines(data):
    """The lines of the scanned text: up to the first NUL, ended by CR LF, LF or a lone CR."""
    data = data.split(b"\0", 1)[0]
    lines = re.split(b"\r\n|\n|\r", data)
    if lines and lines[-1] == b"":
        lines.pop()
    return lines


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, timeout=120, **kwargs)


def section_ids(page):
    return [a["id"] for tag, a, _ in page.elements if tag == "section"]


def check_markup(report, documents):
    page = read_page(report)
    check(report.startswith("<!DOCTYPE html>"), "the page starts with its doctype")
    check(page.style_count == 1, "one style sheet, the report's")
    for tag, attributes, _ in page.elements:
        check(tag in ALLOWED_TAGS, "a <%s> in the report's markup" % tag)
        for name, value in attributes.items():
            check(name in ALLOWED_ATTRIBUTES, "attribute %s on <%s>" % (name, tag))
            if name == "href":
                check(value.startswith("#"), "a link out of the page: " + value)
            if name == "content" and attributes.get("http-equiv"):
                check("default-src 'none'" in value, "the policy forbids loads: " + value)
    ids = section_ids(page)
    check(len(ids) == len(documents), "one section a document: %s" % ids)
    for doc_id, path in zip(ids, documents):
        with open(path, "rb") as f:
            expected = source_lines(f.read())
        got = {n: text for (d, n), text in page.lines.items() if d == doc_id}
        check(sorted(got) == list(range(1, len(got) + 1)), doc_id + ": lines in order")
        for n, line in enumerate(expected, 1):
            check(got.get(n) == shown(line),
                  "%s line %d: %r, not %r" % (path, n, got.get(n), shown(line)))
        section = report.split("<section class=doc id=%s>" % doc_id, 1)[1].split("</section>")[0]
        facts = re.search(r"<p class=facts>([^<]*)</p>", section).group(1).replace("&#x2009;", "")
        check(re.search(r", %d lines?\b" % len(expected), facts) is not None,
              "%s: %d lines, not %s" % (path, len(expected), facts))
        # The place after the last line's break holds only an error's mark.
        for n in range(len(expected) + 1, len(got) + 1):
            check(got[n] == "", "%s: line %d after the end: %r" % (path, n, got[n]))
    return page


def check_big(qzscan, scratch):
    """Documents past what is shown, in lines, in one line and in tiny blocks: the source stops
    after the line (or the row of a long line) at which its markup passes 10 MiB, the page
    stays near that size, and errors after it are listed without a mark."""
    limit = 10 << 20
    for name, data in (("lines.html", b"<p class=x>some text</p>\n" * 300000 + b"a > b\n"),
                       ("one_line.html", b"<p class=x>some text</p>" * 300000 + b"a > b\n"),
                       ("tiny.html", b"<a>\x01&" * 1000000 + b"a > b\n")):
        path = os.path.join(scratch, name)
        with open(path, "wb") as f:
            f.write(data)
        result = run([qzscan, "--format=html", path])
        check(result.returncode == 1, name + ": exit status %d" % result.returncode)
        report = result.stdout.decode("utf-8")
        check(limit < len(report) < limit + (1 << 20), "%s: a page of %d bytes" %
              (name, len(report)))
        check("id=d0-rest>The source is shown up to its byte" in report,
              name + ": the note that the rest is not shown")
        check("<span class=at>line" in report and "href=#d0m" not in report,
              name + ": the error after the cut is listed, without a link")


def jsonl_errors(qzscan, documents):
    """(number, line, column) of each document's errors, as qzscan --format=jsonl gives them."""
    errors = {path: [] for path in documents}
    for path in documents:
        out = run([qzscan, "--format=jsonl", "--events=OnError", path]).stdout
        for line in out.decode().splitlines():
            event = json.loads(line)
            errors[path].append((event["error"], event["line"], event["col"]))
    return errors


def chromium_flags(profile):
    flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")  # Chromium refuses to run as root with its sandbox
    return flags


def check_browser(qzscan, report_path, documents, scratch):
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if chromium is None:
        print("SKIP: no chromium (scripts/setup.sh installs Debian's chromium)")
        sys.exit(SKIP)
    profile = tempfile.mkdtemp(prefix="profile-", dir=scratch)
    result = run([chromium] + chromium_flags(profile) +
                 ["--dump-dom", "file://" + os.path.abspath(report_path)])
    check(result.returncode == 0, "chromium: " + result.stderr.decode(errors="replace")[-2000:])
    dom = result.stdout.decode()
    page = read_page(dom)

    # None of the documents' scripts ran: the title, the root element and the body are the
    # report's, and no element but the report's came to be.
    check(page.title.strip().startswith("qzscan report"), "title: " + page.title)
    for tag, attributes, _ in page.elements:
        check(tag in ALLOWED_TAGS, "a <%s> in the rendered page" % tag)
        check("data-pwned" not in attributes and attributes.get("id") != "pwned",
              "a script of a document ran: %s %s" % (tag, attributes))
        check(not any(name.startswith("on") for name in attributes), "a handler on " + tag)

    # Every kind is marked somewhere.
    classes = {a.get("class") for tag, a, line in page.elements if line is not None}
    for kind, words in (("g", "tag"), ("t", "text"), ("c", "comment"), ("s", "script body"),
                        ("d", "declaration"), ("x", "not reported"), ("b", "escaped byte"),
                        ("e", "error")):
        check(kind in classes, "no mark of a %s in the rendered source" % words)

    # Each document's list is its errors, each entry linking to its mark on its line and the
    # mark back to the entry.
    by_id = {a["id"]: (tag, a, line) for tag, a, line in page.elements if "id" in a}
    expected = jsonl_errors(qzscan, documents)
    entries = {}
    current = None
    for tag, attributes, _ in page.elements:
        if tag == "li" and re.match(r"^d[0-9]+(-[0-9]+)?e[0-9]+$", attributes.get("id", "")):
            current = attributes["id"]
            entries[current] = []
        elif current is not None and tag == "a" and attributes.get("class") == "at":
            entries[current].append(attributes["href"])
    parser = EntryText()
    parser.feed(dom)
    for doc_id, path in zip(section_ids(page), documents):
        listed = [(key, "%s %s" % (at, number)) for key, at, number in parser.entries
                  if re.match(re.escape(doc_id) + r"e[0-9]+$", key)]
        want = expected[path]
        check(len(listed) == len(want), "%s: %d errors listed, %d reported" %
              (path, len(listed), len(want)))
        check(len(want) > 0 or path.endswith("clean.html"), path + " has errors")
        for (entry_id, text), (number, line, column) in zip(listed, want):
            check(text == "line %d:%d %d" % (line, column, number),
                  "%s: entry %r for error %d at %d:%d" % (path, text, number, line, column))
            hrefs = entries[entry_id]
            check(len(hrefs) == 1, entry_id + " links to its mark")
            mark_id = hrefs[0][1:]
            check(mark_id in by_id, "%s links to %s, which is not there" % (entry_id, mark_id))
            tag, mark, mark_line = by_id[mark_id]
            check(tag == "a" and mark.get("class") == "e", mark_id + " is an error mark")
            check(mark_line == (doc_id, line),
                  "%s: the mark of error %d at line %d is on %s" % (path, number, line, mark_line))
            check(page.mark_text[mark_id] == str(number), mark_id + " shows its number")
            check(mark.get("href") == "#" + entry_id, mark_id + " links back to " + entry_id)
    print("browser: %d documents, %d errors, rendered and checked" %
          (len(documents), sum(len(v) for v in expected.values())))


class EntryText(html.parser.HTMLParser):
    """Of each entry of the lists of errors: its id, its place ("line L:C") and its number."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.entries = []
        self.part = None

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        if tag == "li" and re.match(r"^d[0-9]+(-[0-9]+)?e[0-9]+$", attributes.get("id", "")):
            self.entries.append([attributes["id"], "", ""])
        elif self.entries and tag == "a" and attributes.get("class") == "at":
            self.part = 1
        elif self.entries and tag == "b":
            self.part = 2

    def handle_endtag(self, tag):
        if tag in ("a", "b"):
            self.part = None

    def handle_data(self, data):
        if self.part is not None:
            self.entries[-1][self.part] += data


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    qzscan, fixtures = sys.argv[1], sys.argv[2]
    browser = "--browser" in sys.argv[3:]
    scratch = tempfile.mkdtemp(prefix="qzscan-report-")
    try:
        hostile = os.path.join(scratch, "hostile.html")
        with open(hostile, "wb") as f:
            f.write(HOSTILE)
        documents = [hostile] + [os.path.join(fixtures, name) for name in
                                 ("every_block.html", "end_in_tag.html", "open_comment.html",
                                  "clean.html")]
        result = run([qzscan, "--format=html", "-j", "2"] + documents)
        check(result.returncode == 1, "exit status %d (markup errors: 1): %s" %
              (result.returncode, result.stderr.decode(errors="replace")))
        check(b"NUL byte at offset" in result.stderr, "the NUL is reported on stderr")
        report = result.stdout.decode("utf-8")  # the page is UTF-8, whatever the documents
        check("The text ends at a NUL byte" in report, "the report says where the text ends")
        check_markup(report, documents)
        check_big(qzscan, scratch)
        # A first input that cannot be read still has the page begin with it, and no input
        # at all still makes a page.
        for inputs in ([os.path.join(scratch, "missing.html")] + documents[1:2],
                       [os.path.join(scratch, "missing.html")]):
            failed = run([qzscan, "--format=html", "-j", "2"] + inputs)
            check(failed.returncode == 2, "an input that cannot be read: exit status 2")
            page = failed.stdout.decode("utf-8")
            check(page.startswith("<!DOCTYPE html>") and page.count("<!DOCTYPE") == 1 and
                  page.endswith("</html>\n") and "1 input not scanned" in page,
                  "the page of %d inputs, the first unreadable" % len(inputs))
        single = run([qzscan, "--format=html", "-j", "1"] + documents)
        check(single.stdout == result.stdout, "-j 2 gives the page of -j 1")
        if browser:
            report_path = os.path.join(scratch, "report.html")
            with open(report_path, "wb") as f:
                f.write(result.stdout)
            check_browser(qzscan, report_path, documents, scratch)
        else:
            print("markup: %d documents checked" % len(documents))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
