import gzip

import pytest

import zanhtml
from warc_fixtures import DAMAGED, DOCUMENTS, RECORDS, write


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
