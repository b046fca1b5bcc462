"""Writes the corpus as a crawl file, for the benchmark's crawl rows: each page a response
record (HTTP header, then the page), in OUT.warc and in OUT.warc.gz (a gzip member a record,
as crawlers write them).

    python3 bench/crawl.py CORPUS_DIR OUT"""

import glob
import gzip
import os
import sys


def main():
    corpus, out = sys.argv[1], sys.argv[2]
    pages = sorted(glob.glob(os.path.join(corpus, "*.html")))
    with open(out + ".warc", "wb") as plain, open(out + ".warc.gz", "wb") as packed:
        for path in pages:
            with open(path, "rb") as f:
                body = f.read()
            block = (b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: %d\r\n\r\n"
                     % len(body)) + body
            record = (b"WARC/1.0\r\nWARC-Type: response\r\nWARC-Target-URI: http://corpus/%s\r\n"
                      b"Content-Length: %d\r\n\r\n" % (os.path.basename(path).encode(), len(block))
                      + block + b"\r\n\r\n")
            plain.write(record)
            packed.write(gzip.compress(record, 6))
    return 0


if __name__ == "__main__":
    sys.exit(main())
