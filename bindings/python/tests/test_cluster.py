import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

import pytest

import zanhtml
from zanhtml import cluster
from warc_fixtures import DAMAGED, RECORDS, http, record, write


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


def lines_of(data):
    """Every line of the tool's output, each valid UTF-8 JSON."""
    return [json.loads(line) for line in data.decode("utf-8").splitlines()]


def run_bytes(*args, cwd, **options):
    return subprocess.run([sys.executable, "-m", "zanhtml.cluster", *args], cwd=cwd,
                          capture_output=True, timeout=240, **options)


# Names whose bytes are not UTF-8, or that need JSON's escapes.
ODD_NAMES = [b"caf\xe9.html", b"caf\xc3\xa9.htm", b"line\nbreak \"quoted\".html",
             b"ctl\x01\x7f.xhtml"]


def test_names_are_written_as_qzscan_writes_them(tmp_path, qzscan):
    folder = tmp_path / "odd"
    folder.mkdir()
    paths = [os.path.join(os.fsencode(folder), name) for name in ODD_NAMES]
    for path in paths:
        with open(path, "wb") as f:
            f.write(b"<p>x</p>")
    # qzscan carries its own sanitizer runtime in a sanitizer build: not the interpreter's.
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    done = subprocess.run([qzscan, "--format=jsonl", "--events=OnTag", *sorted(paths)],
                          capture_output=True, timeout=60, env=env)
    assert done.returncode == 0, done.stderr
    theirs = []
    for record in lines_of(done.stdout):
        if record["file"] not in theirs:
            theirs.append(record["file"])
    serial = run_bytes("--serial", str(folder), cwd=tmp_path)
    assert serial.returncode == 0, serial.stderr
    assert [r["file"] for r in lines_of(serial.stdout)] == theirs
    to_file = run_bytes("--workers", "1", "-o", "out.jsonl", str(folder), cwd=tmp_path)
    assert to_file.returncode == 0, to_file.stderr
    assert (tmp_path / "out.jsonl").read_bytes() == serial.stdout


def test_documents_that_cannot_be_scanned_are_error_lines(tmp_path):
    folder = tmp_path / "bad"
    folder.mkdir()
    (folder / "a.html").write_bytes(b"<p>a</p>")
    (folder / "dangling.html").symlink_to(folder / "gone.html")
    # A crawl whose last body ends before its record says: it fails while it is scanned.
    big = record(b"response", b"http://big.example/", http(b"text/html", b"<p>x</p>" * 100000))
    write(folder / "cut.warc", [RECORDS[0], RECORDS[3], big[:-1000]], False)
    (folder / "z.html").write_bytes(b"<p>z</p>")
    expected = [("a.html", None), ("http://b.example/\xe9", None),
                ("http://big.example/", "the file ends 996 bytes before the end"),
                ("dangling.html", "No such file or directory"), ("z.html", None),
                ("a.html", "Not a directory")]
    for args in (["--serial"], ["--workers", "1"]):
        done = run_bytes(*args, str(folder), str(folder / "a.html" / "x.html"), cwd=tmp_path)
        assert done.returncode == 1, done.stderr
        records = lines_of(done.stdout)
        assert len(records) == len(expected)
        for r, (name, error) in zip(records, expected):
            assert r["file"] == name or r["file"].endswith(("/" + name, name + "/x.html"))
            if error is None:
                assert r["events"]["OnTag"] == 2
            else:
                assert error in r["error"], r


@pytest.mark.skipif(not os.environ.get("ZAN_BIG_TESTS"),
                    reason="writes and scans a 2.2 GB file (set ZAN_BIG_TESTS=1)")
def test_a_block_over_2_gib_is_an_error_line(tmp_path):
    # A comment never closed, over 2 GiB: the stream refuses the block, the run goes on.
    path = tmp_path / "huge.html"
    with open(path, "wb") as f:
        f.write(b"<!--")
        chunk = b"x" * (1 << 24)
        for _ in range((2 << 30) // len(chunk) + 4):
            f.write(chunk)
    (tmp_path / "small.html").write_bytes(b"<p>small</p>")
    done = run_bytes("--serial", str(path), str(tmp_path / "small.html"), cwd=tmp_path)
    assert done.returncode == 1, done.stderr
    huge, small = lines_of(done.stdout)
    assert "2,147,483,646" in huge["error"] and small["events"]["OnTag"] == 2


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.fixture
def pages(tmp_path):
    folder = tmp_path / "pages"
    folder.mkdir()
    for i in range(200):
        (folder / ("p%03d.html" % i)).write_bytes(b"<p class=x>%d</p>" % i)
    return folder


# The failures of a run: each one line on stderr, with its status, and no traceback.
FAILURES = [
    (["--scheduler", "tcp://127.0.0.1:PORT", "--timeout", "1"], 3, "cannot reach the scheduler"),
    (["--serial", "-o", "missing/out.jsonl"], 4, "cannot write 'missing/out.jsonl'"),
    (["--workers", "1", "-o", "."], 4, "cannot write '.': Is a directory"),
    (["--serial", "CLOSED"], 4, "cannot write standard output: Broken pipe"),
    (["--workers", "1", "CLOSED"], 4, "cannot write standard output: Broken pipe"),
]


@pytest.mark.parametrize("args,status,message", FAILURES)
def test_a_failure_is_one_line_and_a_status(args, status, message, pages, tmp_path):
    args = [a.replace("PORT", str(free_port())) for a in args]
    closed = "CLOSED" in args
    args = [a for a in args if a != "CLOSED"]
    # A real pipe whose reader has gone before the first line is written.
    process = subprocess.Popen([sys.executable, "-m", "zanhtml.cluster", *args, str(pages)],
                               cwd=tmp_path, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if closed:
        process.stdout.close()
    _, err = process.communicate(timeout=240)
    assert process.returncode == status, err
    assert err.decode().startswith("python3 -m zanhtml.cluster: " + message), err
    assert len(err.decode().splitlines()) == 1, err


def test_ctrl_c_ends_the_run_with_one_line(tmp_path, pages):
    # A fifo that nobody writes holds up the last task (a crawl is a task of its own): the
    # run is still going when the terminal's Ctrl-C reaches the whole process group.
    os.mkfifo(pages / "zz-never-written.warc")
    out = tmp_path / "out.jsonl"
    process = subprocess.Popen(
        [sys.executable, "-m", "zanhtml.cluster", "--workers", "2", "-o", str(out), str(pages)],
        cwd=tmp_path, stderr=subprocess.PIPE, start_new_session=True)
    try:
        # The first task's lines are out: the cluster is up and scanning.
        deadline = time.monotonic() + 200
        while not (out.exists() and out.stat().st_size > 0):
            assert process.poll() is None and time.monotonic() < deadline
            time.sleep(0.05)
        os.killpg(process.pid, signal.SIGINT)
        _, err = process.communicate(timeout=120)
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
    assert process.returncode == 130
    assert err.decode() == "python3 -m zanhtml.cluster: interrupted\n"


def test_the_folder_rule(tmp_path):
    """The folder walk picks what qzscan -r picks, in the same order."""
    top = tmp_path / "walk"
    (top / "sub" / "deeper").mkdir(parents=True)
    for name in ["b.html", "a.htm", "notes.txt", "c.HTML.bak", "sub/z.html", "sub/deeper/y.htm",
                 "sub-file.html", "D.XHTML", "e.Htm", ".hidden.html", ".html", "x.warc.gz.bak",
                 "x.warcs", "sub/deeper/page.xhtml.txt"]:
        (top / name).write_bytes(b"<p>x</p>")
    write(top / "crawl.warc", RECORDS, False)
    write(top / "sub" / "crawl.WARC.GZ", RECORDS, True)
    (top / "loop").symlink_to(top / "sub", target_is_directory=True)
    (top / "link.html").symlink_to(top / "b.html")
    (top / "gone.html").symlink_to(top / "nothing")
    os.mkfifo(top / "fifo.html")
    expected = ["/.hidden.html", "/.html", "/D.XHTML", "/a.htm", "/b.html", "/crawl.warc",
                "/e.Htm", "/gone.html", "/link.html", "/sub-file.html", "/sub/crawl.WARC.GZ",
                "/sub/deeper/y.htm", "/sub/z.html"]
    assert cluster.folder_files(str(top)) == [str(top) + name for name in expected]
    assert cluster.folder_files(str(top) + "/") == [str(top) + name for name in expected]
    done = run_bytes("--serial", str(top), cwd=tmp_path)
    files = [r["file"] for r in lines_of(done.stdout) if r["file"].startswith("/")]
    # A crawl's documents are named by their URIs, its damage by its path.
    assert files == [str(top) + name for name in expected if "crawl" not in name]
    gone = [r for r in lines_of(done.stdout) if r["file"].endswith("/gone.html")]
    assert "No such file" in gone[0]["error"]


def test_documents_and_summaries_are_bags(corpus, tmp_path):
    import dask

    inputs = [str(corpus), str(corpus / "sub" / "*.html")]
    with pytest.raises(cluster.DocumentError, match="no Content-Length"):
        cluster.documents(inputs).compute(scheduler="sync")
    pairs = cluster.documents(inputs, errors="skip").compute(scheduler="sync")
    files = [p for p, _ in cluster.expand(inputs) if not cluster.is_warc(p)]
    assert [n for n, _ in pairs if n.startswith("/")] == files
    assert dict(pairs)["http://b.example/\xe9"] == b"<p>\r\n\r\nthree</p>"
    for name, body in pairs:
        if name.startswith("/"):
            assert body == open(name, "rb").read()
    # The tool's lines are the summaries' records, one bag partition a task.
    done = run_bytes("--serial", *inputs, cwd=tmp_path)
    records = cluster.summaries(inputs).compute(scheduler="sync")
    assert records == lines_of(done.stdout)
    # summary() inside map: the counts of the documents.
    with dask.config.set(scheduler="sync"):
        tags = cluster.documents(inputs, errors="skip").map(
            lambda doc: zanhtml.summary(doc[1])["events"]["OnTag"]).sum().compute()
    assert tags == sum(r["events"]["OnTag"] for r in records if "events" in r)


def test_a_scheduler_with_workers_of_its_own(corpus, tmp_path):
    """dask scheduler and two dask workers on 127.0.0.1, as a user starts them."""
    dask_command = shutil.which("dask")
    if dask_command is None:
        pytest.skip("the dask command is not installed (python3-distributed)")
    address_file = tmp_path / "scheduler.json"
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    started = []
    try:
        started.append(subprocess.Popen(
            [dask_command, "scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
             "--scheduler-file", str(address_file)], env=env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True))
        deadline = time.monotonic() + 120
        while not address_file.exists() or not address_file.read_text():
            assert time.monotonic() < deadline and started[0].poll() is None
            time.sleep(0.1)
        address = json.loads(address_file.read_text())["address"]
        for _ in range(2):
            started.append(subprocess.Popen(
                [dask_command, "worker", address, "--nthreads", "1", "--no-dashboard",
                 "--host", "127.0.0.1"], env=env, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, start_new_session=True))
        from dask.distributed import Client
        with Client(address, timeout=60) as client:
            client.wait_for_workers(2, timeout=120)
            inputs = [str(corpus), "missing.html"]
            serial = run_cluster("--serial", "-o", "serial.jsonl", *inputs, cwd=tmp_path)
            remote = run_cluster("--scheduler", address, "-o", "remote.jsonl", *inputs,
                                 cwd=tmp_path)
            assert serial.returncode == remote.returncode == 1, remote.stderr
            assert ((tmp_path / "remote.jsonl").read_bytes() ==
                    (tmp_path / "serial.jsonl").read_bytes())
            # The library face on the same scheduler.
            records = cluster.summaries(inputs).compute()
            assert records == lines_of((tmp_path / "serial.jsonl").read_bytes())
    finally:
        for process in reversed(started):
            os.killpg(process.pid, signal.SIGTERM)
        for process in reversed(started):
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
