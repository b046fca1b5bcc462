"""zanhtml: a push HTML scanner.

scan(data) returns the events of a document; Stream takes it in pieces; Parser is the
component with handlers; warc_documents(path) reads the HTML documents of a crawl file;
python3 -m zanhtml.cluster scans a corpus on a Dask cluster.
"""
from ._zanhtml import (  # noqa: F401
    Parser,
    Stream,
    WarcError,
    __version__,
    scan,
    warc_documents,
)

__all__ = ["scan", "Stream", "Parser", "warc_documents", "WarcError", "__version__"]
