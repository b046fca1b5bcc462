import json
import os
import random
import subprocess

import pytest

import zanhtml

# Documents that reach every event, error and line-end case: CR LF, lone CR, LF, a NUL.
DOCUMENTS = [
    b"",
    b"plain text",
    b"<!DOCTYPE html>\n<p class=note id='x'>Tom &amp; Jerry</p>\r\n",
    b"<a href=x\r>one\rtwo</a>\n\n  <b >  spaced   text  </b>",
    b"<!-- a comment -- ><script type=x>if (a<b) {}</script><script> <!-- hidden --> </script>",
    b"<p>1 > 0</p><a <b>c</a>< p>",
    b"<p>cut here\0<b>never scanned</b>",
    b"<div title='&lt;&#65;&#x42;&nbsp;'>&copy; &unknown; &amp</div>",
    b"<script>never closed",
    b"<!-- never closed",
    b"<a href='unterminated",
]


def component_text(data):
    """The text the component scans for data: CR LF line ends, cut at the first NUL."""
    parser = zanhtml.Parser()
    parser.set_text(data)
    text = parser.text
    nul = data.find(b"\0")
    if nul >= 0:
        # Lines before the NUL, and the part of its line before it.
        before = data[:nul]
        parser.set_text(before)
        text = parser.text
        if before and not before.endswith((b"\n", b"\r")):
            text = text[:-2]
    return text


def test_events_are_tuples_of_kind_data_pos_end():
    events = zanhtml.scan(b"<p class=a>x &amp; y</p><!--c-->>")
    assert events == [
        ("OnBlock", b"<p class=a>", events[0][2], events[0][3]),
        ("OnTag", (b"p", ((b"class", b"a"),)), events[1][2], events[1][3]),
        ("OnBlock", b"x &amp; y", events[2][2], events[2][3]),
        ("OnText", b"x & y", events[3][2], events[3][3]),
        ("OnBlock", b"</p>", events[4][2], events[4][3]),
        ("OnTag", (b"/p", ()), events[5][2], events[5][3]),
        ("OnBlock", b"<!--c-->", events[6][2], events[6][3]),
        ("OnComment", b"c", events[7][2], events[7][3]),
        ("OnError", 5, events[8][2], events[8][3]),
    ]
    assert all(isinstance(pos, int) and isinstance(end, int) and 1 <= pos <= end
               for _, _, pos, end in events)


@pytest.mark.parametrize("lines", [True, False])
@pytest.mark.parametrize("data", DOCUMENTS)
def test_every_event_is_the_scanned_text_between_pos_and_end(data, lines):
    text = component_text(data) if lines else data
    # Without post-processing each event's string is its raw source; blocks, comments and
    # script bodies are raw with the switches on too.
    for switches in (False, True):
        last = 0
        for kind, token, pos, end in zanhtml.scan(data, lines=lines, translate=switches,
                                                  normalize=switches):
            assert 1 <= pos <= end <= len(text) + 1
            assert pos >= last
            last = pos
            raw = text[pos - 1:end - 1]
            if kind == "OnError":
                assert end == pos
            elif kind == "OnTag":
                assert switches or raw == token[0]
            elif not switches or kind in ("OnBlock", "OnComment", "OnScript"):
                assert raw == token, (kind, token)


def test_lines_false_scans_the_bytes_as_given():
    data = b"<a>\nx\ry"
    with_lines = [e for e in zanhtml.scan(data) if e[0] == "OnBlock"]
    as_given = [e for e in zanhtml.scan(data, lines=False) if e[0] == "OnBlock"]
    assert [e[1] for e in as_given] == [b"<a>", b"\nx\ry"]
    assert [e[1] for e in with_lines] == [b"<a>", b"x\r\ny"]
    # A NUL is a byte like any other when the lines are not made.
    assert zanhtml.scan(b"a\0b", lines=False)[0][1] == b"a\0b"
    assert zanhtml.scan(b"a\0b")[0][1] == b"a"


@pytest.mark.parametrize("translate,normalize,text", [
    (True, True, b"a & b c"),
    (False, True, b"a &amp; b c"),
    (True, False, b"a & b \r\n c"),
    (False, False, b"a &amp; b \r\n c"),
])
def test_switches(translate, normalize, text):
    events = zanhtml.scan(b"<p>a &amp; b \n c</p>", translate=translate, normalize=normalize)
    assert [e[1] for e in events if e[0] == "OnText"] == [text]


def test_any_buffer_is_taken_and_str_is_refused():
    data = DOCUMENTS[2]
    expected = zanhtml.scan(data)
    assert zanhtml.scan(bytearray(data)) == expected
    assert zanhtml.scan(memoryview(data)) == expected
    with pytest.raises(TypeError, match="encode"):
        zanhtml.scan(data.decode())
    with pytest.raises(TypeError):
        zanhtml.scan(12)
    with pytest.raises(TypeError, match="encode"):
        zanhtml.Stream().feed("text")


@pytest.mark.parametrize("lines", [True, False])
def test_stream_at_every_cut_equals_the_whole_scan(lines, fixtures):
    documents = DOCUMENTS + [fixtures[0].read_bytes()]
    for data in documents:
        whole = zanhtml.scan(data, lines=lines)
        for cut in range(len(data) + 1):
            stream = zanhtml.Stream(lines=lines)
            events = stream.feed(data[:cut]) + stream.feed(data[cut:]) + stream.close()
            assert events == whole, (data, cut)


def test_stream_in_random_pieces(fixtures):
    rng = random.Random(15)
    documents = DOCUMENTS + [p.read_bytes() for p in fixtures]
    documents += [b"a\r\r\n\rb\n\r" * 5, b"<p>\r\0\r\n", b"<b>x\r", b"\r\n" * 3]
    for data in documents:
        for lines in (True, False):
            whole = zanhtml.scan(data, lines=lines)
            for _ in range(20):
                cuts = sorted(rng.randrange(len(data) + 1) for _ in range(rng.randrange(1, 8)))
                stream = zanhtml.Stream(lines=lines)
                events = []
                for a, b in zip([0] + cuts, cuts + [len(data)]):
                    events += stream.feed(data[a:b])
                events += stream.close()
                assert events == whole, (data, cuts, lines)


def test_large_documents_whole_and_in_pieces():
    # Many thousands of events and rewritten strings, some larger than the buffers the
    # events are gathered in: nothing may move or be lost between the scan and the list.
    rng = random.Random(151)
    parts = []
    for i in range(6000):
        parts.append(b"<p id=n%d class='a &amp; b'>x &lt; %d</p>\n" % (i, i))
    parts.append(b"<div>" + b"&amp;" * 40000 + b"</div>")
    parts.append(b"<!--" + b"c" * 200000 + b"-->")
    parts.append(b"<a title='" + b"&lt;" * 30000 + b"'>")
    data = b"".join(parts)
    whole = zanhtml.scan(data)
    assert len(whole) > 30000
    assert ("OnText", b"&" * 40000) in [e[:2] for e in whole]
    assert whole == zanhtml.scan(bytes(data))  # a second scan of the same text
    for pieces in (1, 3, 40):
        cuts = sorted(rng.randrange(len(data) + 1) for _ in range(pieces - 1))
        stream = zanhtml.Stream()
        events = []
        for a, b in zip([0] + cuts, cuts + [len(data)]):
            events += stream.feed(data[a:b])
        events += stream.close()
        assert events == whole, cuts


def test_stream_reports_as_the_pieces_come():
    stream = zanhtml.Stream()
    first = stream.feed(b"<p class=a>text</p><b")
    assert [e[0] for e in first][:2] == ["OnBlock", "OnTag"]
    assert ("OnTag", (b"/p", ())) == first[-1][:2]
    rest = stream.feed(b">bold") + stream.close()
    assert [e[1] for e in rest if e[0] == "OnText"] == [b"bold"]
    # Positions count from the first byte fed.
    assert rest[0][2] == len(b"<p class=a>text</p>") + 1


def test_stream_in_one_byte_pieces_and_closed():
    data = DOCUMENTS[4] + DOCUMENTS[3]
    stream = zanhtml.Stream(translate=False)
    events = []
    for i in range(len(data)):
        events += stream.feed(data[i:i + 1])
    events += stream.close()
    assert events == zanhtml.scan(data, translate=False)
    with pytest.raises(ValueError, match="closed"):
        stream.feed(b"more")
    with pytest.raises(ValueError, match="closed"):
        stream.close()


def jsonl_events(qzscan, path):
    # qzscan carries its own sanitizer runtime when it has one; the runtimes preloaded for the
    # interpreter would clash with it.
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    done = subprocess.run([qzscan, "--format=jsonl", str(path)], capture_output=True, env=env)
    assert done.returncode in (0, 1), done.stderr
    return [json.loads(line) for line in done.stdout.decode("utf-8").splitlines()]


def test_events_equal_qzscan_jsonl(qzscan, fixtures, tmp_path):
    extra = tmp_path / "documents"
    extra.mkdir()
    paths = list(fixtures)
    for i, data in enumerate(DOCUMENTS):
        path = extra / ("doc%d.html" % i)
        path.write_bytes(data)
        paths.append(path)
    for path in paths:
        ours = zanhtml.scan(path.read_bytes(), attributes="items")
        # The pairs are the items cut at their first '='.
        pairs = [(kind, (data[0], tuple(tuple(item.split(b"=", 1)) for item in data[1])), pos, end)
                 if kind == "OnTag" else (kind, data, pos, end) for kind, data, pos, end in ours]
        assert zanhtml.scan(path.read_bytes()) == pairs
        theirs = jsonl_events(qzscan, path)
        assert [e[0] for e in ours] == [j["event"] for j in theirs], path
        for (kind, data, pos, end), j in zip(ours, theirs):
            if kind == "OnTag":
                name, items = data
                assert name == j["tag"].encode("latin-1")
                assert items == [a.encode("latin-1") for a in j["attributes"]]
            elif kind == "OnError":
                assert data == j["error"]
            else:
                assert data == j["token"].encode("latin-1")
            # Positions wherever qzscan writes them.
            if "pos" in j:
                assert pos == j["pos"], (path, kind, data)
            if "end" in j:
                assert end == j["end"], (path, kind, data)
