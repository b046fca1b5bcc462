import json
import os
import subprocess
import sys

import pytest

import zanhtml
from warc_fixtures import DAMAGED, RECORDS, write


@pytest.fixture
def corpus(tmp_path, fixtures):
    folder = tmp_path / "corpus"
    (folder / "sub").mkdir(parents=True)
    for i, path in enumerate(fixtures):
        target = folder / ("sub" if i % 2 else "") / path.name
        target.write_bytes(path.read_bytes())
    (folder / "notes.txt").write_text("not taken from a folder")
    write(folder / "sub" / "crawl.warc.gz", RECORDS[:2] + [DAMAGED] + RECORDS[2:], True)
    return folder


def run_cluster(*args, cwd):
    return subprocess.run([sys.executable, "-m", "zanhtml.cluster", *args], cwd=cwd,
                          capture_output=True, text=True, timeout=240)


def test_local_cluster_gives_the_serial_output(corpus, tmp_path):
    inputs = [str(corpus), "missing.html", str(corpus / "**" / "*.warc.gz"), "nothing*.html",
              str(corpus / "sub")]
    serial = run_cluster("--serial", "-o", "serial.jsonl", *inputs, cwd=tmp_path)
    dask = run_cluster("--workers", "2", "-o", "dask.jsonl", *inputs, cwd=tmp_path)
    assert serial.returncode == 1, serial.stderr
    assert dask.returncode == 1, dask.stderr
    lines = (tmp_path / "serial.jsonl").read_text(encoding="utf-8")
    assert (tmp_path / "dask.jsonl").read_text(encoding="utf-8") == lines

    records = [json.loads(line) for line in lines.splitlines()]
    names = [r["file"] for r in records]
    top = sorted(p.name for p in corpus.iterdir() if p.suffix == ".html")
    assert [os.path.basename(n) for n in names[:len(top)]] == top
    assert "http://a.example/" in names and "http://b.example/\xe9" in names
    errors = [r for r in records if "error" in r]
    assert [(os.path.basename(r["file"]), r["error"].split(": ")[-1]) for r in errors] == [
        ("crawl.warc.gz", "no Content-Length field"),
        ("missing.html", "No such file or directory"),
        ("crawl.warc.gz", "no Content-Length field"),
        ("nothing*.html", "no file matches the pattern"),
        ("crawl.warc.gz", "no Content-Length field"),
    ]
    assert not any(n.endswith(".txt") for n in names)


def test_a_line_counts_the_events_of_the_scan(fixtures, tmp_path):
    path = fixtures[-1]
    done = run_cluster("--serial", str(path), cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    (line,) = done.stdout.splitlines()
    record = json.loads(line)
    data = path.read_bytes()
    events = zanhtml.scan(data)
    assert record["file"] == str(path) and record["bytes"] == len(data)
    kinds = ["OnBlock", "OnTag", "OnText", "OnComment", "OnScript", "OnDTDTag", "OnError"]
    assert record["events"] == {k: sum(e[0] == k for e in events) for k in kinds}
    errors, tags = {}, {}
    for kind, item, _, _ in events:
        if kind == "OnError":
            errors[str(item)] = errors.get(str(item), 0) + 1
        if kind == "OnTag":
            name = item[0].lower().decode("latin-1")
            tags[name] = tags.get(name, 0) + 1
    assert record["errors"] == errors and record["tags"] == tags


def test_bad_usage(tmp_path):
    for args in (["--workers", "0", "x.html"], [], ["--serial", "--scheduler", "tcp://h:1", "x"]):
        done = run_cluster(*args, cwd=tmp_path)
        assert done.returncode == 2 and "usage:" in done.stderr
