"""Crawl files as a real crawler writes them: Debian's wget crawls a server on 127.0.0.1
that serves pages plain, chunked, gzip, deflate and br, into a .warc.gz and a .warc; the
events of every document in them equal qzscan's events for the page's own file.

    wget_crawl.py QZSCAN

Exits 77 (skipped) when wget or Python's brotli module is missing; scripts/setup.sh
installs both."""

import gzip
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import zlib

SKIP = 77

try:
    import brotli
except ImportError:
    brotli = None

# Each page once per coding; the pages differ so that a mix-up shows.
PAGES = {
    "plain.html": "<!DOCTYPE html>\r\n<html><head><title>Plain</title></head>\n"
    "<body><p class=a>Tom &amp; Jerry</p>\r\n<br/><!-- a comment -->\n</body></html>\n",
    "chunked.html": "<html><body>\n"
    + "".join(f"<p id=c{i}>Hello chunked world {i} &lt;3</p>\n" for i in range(400))
    + "<script>if (a < b) x = '</p>';</script></body></html>\n",
    "gzip.html": "<html><body><h1>gzip</h1>\n"
    + "".join(f"<li data-n={i}>item {i}</li>\r\n" for i in range(3000))
    + "</body></html>",
    "deflate.html": "<html><body>deflate &eacute;t&eacute; <a href=x>x</a>\n"
    + "<div>" * 50
    + "text"
    + "</div>" * 50
    + "\n</body></html>\n",
    "br.html": "<html><body><p>br</p>\n"
    + "".join(f"<tr><td>{i}</td><td>{i * i}</td></tr>\n" for i in range(2000))
    + "</body></html>\n",
}


def encoded(name, body):
    """(headers, bytes) the server sends for a page."""
    if name == "gzip.html":
        return {"Content-Encoding": "gzip"}, gzip.compress(body)
    if name == "deflate.html":
        return {"Content-Encoding": "deflate"}, zlib.compress(body)
    if name == "br.html":
        return {"Content-Encoding": "br"}, brotli.compress(body)
    return {}, body


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        name = self.path.lstrip("/") or "index.html"
        if name == "index.html":
            body = "".join(f'<a href="{n}">{n}</a>\n' for n in PAGES).encode()
            self.send(200, {}, body)
        elif name in PAGES:
            headers, data = encoded(name, PAGES[name].encode())
            if name == "chunked.html":
                self.send_chunked(data)
            else:
                self.send(200, headers, data)
        else:
            self.send(404, {}, b"not here")

    def send(self, status, headers, data):
        self.send_response(status)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        for key, value in headers.items():
            self.send_header(key, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def send_chunked(self, data):
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        for at in range(0, len(data), 1000):
            piece = data[at : at + 1000]
            self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
        self.wfile.write(b"0\r\n\r\n")


def events(qzscan, path):
    out = subprocess.run(
        [qzscan, "--format=jsonl", path], capture_output=True, check=False
    )
    if out.returncode not in (0, 1):
        raise SystemExit(f"qzscan {path}: status {out.returncode}: {out.stderr.decode()}")
    return out, [json.loads(line) for line in out.stdout.splitlines()]


def main():
    qzscan = sys.argv[1]
    wget = shutil.which("wget")
    if wget is None:
        print("SKIPPED: wget is not installed (scripts/setup.sh installs it)")
        return SKIP
    if brotli is None:
        print("SKIPPED: Python's brotli module is missing (scripts/setup.sh installs python3-brotli)")
        return SKIP
    work = tempfile.mkdtemp(prefix="zanhtml-wget-")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    failures = []
    try:
        pages = os.path.join(work, "pages")
        os.mkdir(pages)
        expected = {}
        for name, text in PAGES.items():
            with open(os.path.join(pages, name), "wb") as f:
                f.write(text.encode())
            expected[name] = events(qzscan, os.path.join(pages, name))[1]
        base = f"http://127.0.0.1:{server.server_address[1]}/"
        for suffix, extra in ((".warc.gz", []), (".warc", ["--no-warc-compression"])):
            stem = os.path.join(work, "crawl" + suffix.replace(".", "-"))
            run = subprocess.run(
                [wget, "--quiet", "--recursive", "--level=1", "--no-host-directories",
                 "-e", "robots=off", "--directory-prefix", os.path.join(work, "got" + suffix),
                 f"--warc-file={stem}", *extra, base + "index.html"],
                capture_output=True, check=False, timeout=60,
            )
            crawl = stem + suffix
            if not os.path.exists(crawl):
                failures.append(f"wget wrote no {crawl}: {run.stderr.decode()}")
                continue
            out, got = events(qzscan, crawl)
            if out.stderr:
                failures.append(f"{suffix}: qzscan said {out.stderr.decode()!r}")
            documents = {}
            for event in got:
                documents.setdefault(event.pop("file"), []).append(event)
            for name, want in expected.items():
                uri = base + name
                if uri not in documents:
                    failures.append(f"{suffix}: no document {uri} among {sorted(documents)}")
                elif documents[uri] != want:
                    first = next(
                        i for i, (a, b) in enumerate(zip(documents[uri] + [None], want + [None]))
                        if a != b
                    )
                    failures.append(
                        f"{suffix}: {name}: event {first} differs: "
                        f"{(documents[uri] + [None])[first]} != {(want + [None])[first]}"
                    )
    finally:
        server.shutdown()
        server.server_close()
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"ok: {len(PAGES)} pages, each coding, in .warc.gz and .warc")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
