"""zanhtml: a push HTML scanner.

scan(data) returns the events of a document, filtered and shaped as asked; summary(data)
their counts; Stream takes a document in pieces; Parser is the component with handlers;
warc_documents(path) reads the HTML documents of a crawl file; zanhtml.cluster reads a
corpus as a Dask bag, and python3 -m zanhtml.cluster scans one on a Dask cluster.
"""
from ._zanhtml import (  # noqa: F401
    Parser,
    Stream,
    WarcError,
    __version__,
    scan,
    summary,
    warc_documents,
)

__all__ = ["scan", "summary", "Stream", "Parser", "warc_documents", "WarcError", "__version__"]
