"""warc_documents hands out bodies as a crawl reader does: de-chunked and decoded, never
sized by what a record claims; an undecodable body is a WarcError of that document."""

import gzip
import resource
import subprocess
import sys
import textwrap
import zlib

import zanhtml

PAGE = b"<html><body>" + b"".join(b"<p>line %d &amp; more</p>\n" % i for i in range(3000)) + b"</body></html>"


def record(uri, http_headers, body):
    block = b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n" + http_headers + b"\r\n" + body
    return (b"WARC/1.0\r\nWARC-Type: response\r\nWARC-Target-URI: " + uri +
            b"\r\nContent-Length: %d\r\n\r\n" % len(block) + block + b"\r\n\r\n")


def chunked(data, size=1000):
    pieces = [b"%x\r\n%s\r\n" % (len(data[i:i + size]), data[i:i + size])
              for i in range(0, len(data), size)]
    return b"".join(pieces) + b"0\r\n\r\n"


def test_bodies_are_dechunked_and_decoded(tmp_path):
    records = [
        record(b"<http://a/plain>", b"", PAGE),
        record(b"<http://a/chunked>", b"Transfer-Encoding: chunked\r\n", chunked(PAGE)),
        record(b"<http://a/gzip>", b"Content-Encoding: gzip\r\n", gzip.compress(PAGE)),
        record(b"<http://a/deflate>", b"Content-Encoding: deflate\r\n", zlib.compress(PAGE)),
        record(b"<http://a/both>", b"Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n",
               chunked(gzip.compress(PAGE), 333)),
    ]
    path = tmp_path / "coded.warc.gz"
    path.write_bytes(b"".join(gzip.compress(r) for r in records))
    assert list(zanhtml.warc_documents(path)) == [
        ("http://a/" + name, PAGE) for name in ("plain", "chunked", "gzip", "deflate", "both")]


def test_an_undecodable_body_is_an_error_of_its_document(tmp_path):
    path = tmp_path / "bad.warc"
    path.write_bytes(record(b"http://bad/", b"Content-Encoding: zstd\r\n", PAGE) +
                     record(b"http://good/", b"", PAGE))
    errors = []
    assert list(zanhtml.warc_documents(path, on_error=errors.append)) == [("http://good/", PAGE)]
    assert [e.reason for e in errors] == ["cannot undo the Content-Encoding 'zstd'"]
    assert str(errors[0]) == "%s: http://bad/: cannot undo the Content-Encoding 'zstd'" % path
    assert errors[0].offset == 0
    assert errors[0].uri == "http://bad/"


def test_a_claim_of_8_gib_takes_what_arrives(tmp_path):
    path = tmp_path / "claim.warc.gz"
    path.write_bytes(gzip.compress(
        b"WARC/1.0\r\nWARC-Type: response\r\nWARC-Target-URI: http://x/\r\n"
        b"Content-Length: 8589934592\r\n\r\nHTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<p>x"))
    # In a process of its own, so that its peak memory is its own.
    child = subprocess.run([sys.executable, "-c", textwrap.dedent("""
        import resource, sys, zanhtml
        peak = lambda: resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        before = peak()
        errors = []
        assert list(zanhtml.warc_documents(sys.argv[1], on_error=errors.append)) == []
        assert errors[0].reason.startswith("the file ends"), errors[0].reason
        print(peak() - before)
        """), str(path)], capture_output=True, text=True, timeout=60)
    assert child.returncode == 0, child.stderr
    # What reading added to the interpreter's peak (a sanitizer build starts higher).
    assert int(child.stdout) < 64 * 1024, "KiB added at the peak"
