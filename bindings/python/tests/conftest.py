import os
import pathlib

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[3]


@pytest.fixture
def fixtures():
    """The HTML files the tests scan: qzscan's fixtures and the bundled sample page."""
    paths = sorted((ROOT / "tests" / "tools" / "fixtures").glob("*.html"))
    return paths + [ROOT / "samples" / "sample.html"]


@pytest.fixture
def qzscan():
    path = os.environ.get("QZSCAN")
    if not path or not os.access(path, os.X_OK):
        pytest.skip("QZSCAN does not name the built qzscan")
    return path
