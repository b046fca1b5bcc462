import gzip
import os
import pathlib
import threading

import pytest

import zanhtml
from warc_fixtures import DAMAGED, DOCUMENTS, RECORDS, http, record, write


@pytest.mark.parametrize("compress", [False, True])
def test_the_html_documents_in_file_order(tmp_path, compress):
    path = write(tmp_path / "c.warc", RECORDS, compress)
    assert list(zanhtml.warc_documents(path)) == DOCUMENTS
    assert list(zanhtml.warc_documents(str(path))) == DOCUMENTS


def test_one_gzip_member_for_the_whole_file(tmp_path):
    path = tmp_path / "c.warc.gz"
    path.write_bytes(gzip.compress(b"".join(RECORDS)))
    assert list(zanhtml.warc_documents(path)) == DOCUMENTS


@pytest.mark.parametrize("compress", [False, True])
def test_a_damaged_record(tmp_path, compress):
    records = RECORDS[:2] + [DAMAGED] + RECORDS[2:]
    path = write(tmp_path / "d.warc", records, compress)
    offset = (sum(len(gzip.compress(r)) for r in records[:2]) if compress
              else sum(len(r) for r in records[:2]))
    # Without on_error the damage ends the iteration with WarcError.
    documents = zanhtml.warc_documents(path)
    assert next(documents) == DOCUMENTS[0]
    with pytest.raises(zanhtml.WarcError) as raised:
        next(documents)
    error = raised.value
    assert isinstance(error, ValueError)
    assert error.offset == offset and error.path == str(path)
    assert "no Content-Length" in error.reason
    assert str(error) == "%s: damaged record at offset %d: %s" % (path, offset, error.reason)
    # With on_error the records after it are still read.
    seen = []
    assert list(zanhtml.warc_documents(path, on_error=seen.append)) == DOCUMENTS
    assert [e.offset for e in seen] == [offset]


def test_a_file_that_cannot_be_read(tmp_path):
    with pytest.raises(FileNotFoundError):
        zanhtml.warc_documents(tmp_path / "missing.warc.gz")


def many_records(count):
    return [record(b"response", b"http://x.example/%d" % i,
                   http(b"text/html", b"<p>%d</p>" % i * 40)) for i in range(count)]


@pytest.mark.parametrize("compress", [False, True])
def test_four_threads_share_one_iterator(tmp_path, compress):
    path = write(tmp_path / "many.warc", many_records(3000), compress)
    documents = zanhtml.warc_documents(path)
    taken = [[] for _ in range(4)]

    def take(into):
        for document in documents:
            into.append(document)

    threads = [threading.Thread(target=take, args=(into,)) for into in taken]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    # Every document once, whole, whichever thread took it.
    assert sorted(d for into in taken for d in into) == sorted(zanhtml.warc_documents(path))
    assert sum(map(len, taken)) == 3000


@pytest.mark.parametrize("compress", [False, True])
def test_bodies_in_pieces(tmp_path, compress):
    path = write(tmp_path / "c.warc", RECORDS, compress)
    pieces = []
    for uri, body in zanhtml.warc_documents(path, stream=True):
        got = b""
        while True:
            piece = body.read(7)
            if not piece:
                break
            got += piece
        pieces.append((uri, got))
    assert pieces == DOCUMENTS
    # summary() reads a body in pieces; a body read after the next document is refused.
    documents = zanhtml.warc_documents(path, stream=True)
    uri, body = next(documents)
    assert zanhtml.summary(body) == zanhtml.summary(DOCUMENTS[0][1])
    _, second = next(documents)
    with pytest.raises(ValueError, match="earlier document"):
        body.read()
    buffer = bytearray(4)
    assert second.readinto(buffer) == 4 and bytes(buffer) == DOCUMENTS[1][1][:4]
    assert second.read() == DOCUMENTS[1][1][4:] and second.read() == b""


def test_a_body_cut_short_fails_as_it_is_read(tmp_path):
    big = record(b"response", b"http://big.example/", http(b"text/html", b"<p>x</p>" * 100000))
    path = write(tmp_path / "cut.warc", [RECORDS[1], big[:-1000]], False)
    documents = zanhtml.warc_documents(path, stream=True)
    assert next(documents)[0] == "http://a.example/"
    uri, body = next(documents)
    with pytest.raises(zanhtml.WarcError, match="ends 996 bytes before"):
        zanhtml.summary(body)
    assert list(documents) == []


def test_a_path_that_is_not_utf8(tmp_path):
    path = os.path.join(os.fsencode(tmp_path), b"caf\xe9.warc")
    write(pathlib.Path(os.fsdecode(path)), RECORDS[:2] + [DAMAGED], False)
    seen = []
    assert list(zanhtml.warc_documents(path, on_error=seen.append)) == DOCUMENTS[:1]
    assert os.fsencode(seen[0].path) == path and os.fsencode(str(seen[0])).startswith(path)


@pytest.mark.skipif(not os.environ.get("ZAN_BIG_TESTS"),
                    reason="reads a 2.2 GB record (set ZAN_BIG_TESTS=1)")
def test_a_body_over_2_gib_is_reported_whole_and_read_in_pieces(tmp_path):
    size = (2 << 30) + (1 << 20)
    head = http(b"text/html", b"")[:-len(b"Content-Length: 0\r\n\r\n")]
    block_head = head + b"Content-Length: %d\r\n\r\n" % size
    path = tmp_path / "huge.warc"
    with open(path, "wb") as f:
        f.write(b"WARC/1.0\r\nWARC-Type: response\r\nWARC-Target-URI: http://huge/\r\n"
                b"Content-Length: %d\r\n\r\n" % (len(block_head) + size) + block_head)
        f.write(b"<p>" * 1000)
        f.seek(size - 3000, os.SEEK_CUR)  # the rest a hole: NUL bytes, read fast
        f.write(b"\r\n\r\n")
        f.write(RECORDS[1])
    seen = []
    assert list(zanhtml.warc_documents(path, on_error=seen.append)) == DOCUMENTS[:1]
    assert "longer than 2,147,483,646" in seen[0].reason
    # In pieces it is a document like any other (its text ends at the first NUL).
    documents = zanhtml.warc_documents(path, stream=True)
    uri, body = next(documents)
    assert uri == "http://huge/" and zanhtml.summary(body)["events"]["OnTag"] == 1000
    assert next(documents)[0] == DOCUMENTS[0][0]
