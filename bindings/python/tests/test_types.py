"""The stub zanhtml/_zanhtml.pyi against the module, and a user's code checked with it."""
import os
import subprocess
import sys

import pytest

pytest.importorskip("mypy", reason="mypy is not installed (python3-mypy)")

import zanhtml  # noqa: E402

PACKAGE = os.path.dirname(os.path.dirname(zanhtml.__file__))


def mypy_env():
    return dict(os.environ, MYPYPATH=PACKAGE)


def test_stubtest_finds_the_stub_true_to_the_module(tmp_path):
    done = subprocess.run([sys.executable, "-m", "mypy.stubtest", "--concise", "zanhtml"],
                          cwd=tmp_path, env=mypy_env(), capture_output=True, text=True,
                          timeout=240)
    assert done.returncode == 0, done.stdout + done.stderr
    assert os.path.exists(os.path.join(PACKAGE, "zanhtml", "py.typed"))


USER_CODE = '''
import zanhtml
from zanhtml import cluster

events = zanhtml.scan(b"<a href=x>", events="tag")
kind, data, pos, end = events[0]
counts = zanhtml.summary(open("page.html", "rb"))
stream = zanhtml.Stream(events=["OnTag"], attributes="items")
stream.feed(bytearray(b"<p>"))
for uri, body in zanhtml.warc_documents("crawl.warc.gz", on_error=print):
    body.startswith(b"<")
for uri, piece in zanhtml.warc_documents("crawl.warc.gz", stream=True):
    zanhtml.summary(piece)
    piece.read(10)
bag = cluster.documents(["pages/"])
'''

# Each a mistake the stub catches.
MISTAKES = [
    'zanhtml.scan("text")',
    'zanhtml.scan(b"x", attributes="dict")',
    'zanhtml.Stream(lines="yes")',
    'zanhtml.warc_documents("x", on_error=1)',
    'zanhtml.warc_documents("x", stream=True).__next__()[1].startswith(b"<")',
]


def test_user_code_checks_and_mistakes_are_found(tmp_path):
    code = USER_CODE + "\n".join(MISTAKES) + "\n"
    (tmp_path / "user.py").write_text(code)
    done = subprocess.run([sys.executable, "-m", "mypy", "--no-incremental", "--cache-dir",
                           os.devnull, "user.py"], cwd=tmp_path, env=mypy_env(),
                          capture_output=True, text=True, timeout=240)
    # One error on each mistake's line, none on the user's code.
    first = USER_CODE.count("\n") + 1
    lines = {int(line.split(":")[1]) for line in done.stdout.splitlines() if ": error:" in line}
    assert lines == set(range(first, first + len(MISTAKES))), done.stdout


def test_signatures_are_readable_at_run_time():
    """help() and inspect read each signature from the docstring, so stubtest compares the
    stub's arguments with the module's, not only the names."""
    import inspect
    for function, expected in [
        (zanhtml.scan, "(data, *, events=None, attributes='pairs', translate=True, "
                       "normalize=True, lines=True)"),
        (zanhtml.summary, "(data, *, events=None, translate=True, normalize=True, lines=True)"),
        (zanhtml.warc_documents, "(path, *, on_error=None, stream=False)"),
        (zanhtml.Stream.feed, "(self, data)"),
        (zanhtml.Parser.load, "(self, path)"),
    ]:
        assert str(inspect.signature(function)) == expected
