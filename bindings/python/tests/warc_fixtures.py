"""Small WARC files written by the tests."""
import gzip


def record(kind, uri, block, extra=b""):
    head = b"WARC/1.0\r\nWARC-Type: " + kind + b"\r\n"
    if uri:
        head += b"WARC-Target-URI: " + uri + b"\r\n"
    head += extra + b"Content-Length: " + str(len(block)).encode() + b"\r\n\r\n"
    return head + block + b"\r\n\r\n"


def http(content_type, body):
    return (b"HTTP/1.1 200 OK\r\nContent-Type: " + content_type + b"\r\nContent-Length: " +
            str(len(body)).encode() + b"\r\n\r\n" + body)


PAGE1 = b"<html><body><p>one &amp; two</p></body></html>\n"
PAGE2 = b"<p>\r\n\r\nthree</p>"

RECORDS = [
    record(b"warcinfo", b"", b"software: test\r\n"),
    record(b"response", b"http://a.example/", http(b"text/html; charset=utf-8", PAGE1)),
    record(b"response", b"http://a.example/i.png", http(b"image/png", b"\x89PNG")),
    record(b"resource", b"http://b.example/\xe9", PAGE2, b"Content-Type: text/html\r\n"),
]
DOCUMENTS = [("http://a.example/", PAGE1), ("http://b.example/\xe9", PAGE2)]

# A record without Content-Length, between the two documents.
DAMAGED = b"WARC/1.0\r\nWARC-Type: response\r\n\r\n" + http(b"text/html", b"<p>lost</p>")


def write(path, records, compress):
    data = b"".join(gzip.compress(r) for r in records) if compress else b"".join(records)
    path.write_bytes(data)
    return path
