"""Results shaped for the task: events filtered in C++, attribute pairs, summary()."""
import io
import threading

import pytest

import zanhtml
from test_scan import DOCUMENTS

KINDS = ["OnBlock", "OnTag", "OnText", "OnComment", "OnScript", "OnDTDTag", "OnError"]

# (events=, the kinds it selects)
FILTERS = [
    ("OnTag", {"OnTag"}),
    ("tag,text", {"OnTag", "OnText"}),
    (" Error , DTD", {"OnError", "OnDTDTag"}),
    (["OnComment", "script"], {"OnComment", "OnScript"}),
    (("block",), {"OnBlock"}),
    ([], set()),
    (None, set(KINDS)),
]


@pytest.fixture
def documents(fixtures):
    return DOCUMENTS + [path.read_bytes() for path in fixtures]


@pytest.mark.parametrize("events,kinds", FILTERS)
def test_a_filtered_scan_is_the_scan_without_the_other_kinds(events, kinds, documents):
    for data in documents:
        for attributes in ("pairs", "items"):
            whole = [e for e in zanhtml.scan(data, attributes=attributes) if e[0] in kinds]
            assert zanhtml.scan(data, events=events, attributes=attributes) == whole
            stream = zanhtml.Stream(events=events, attributes=attributes)
            pieces = []
            for at in range(0, len(data), 7):
                pieces += stream.feed(data[at:at + 7])
            assert pieces + stream.close() == whole


def test_pairs_are_what_the_items_say(documents):
    for data in documents:
        items = zanhtml.scan(data, events="tag", attributes="items")
        pairs = zanhtml.scan(data, events="tag")
        for (_, (name, listed), _, _), (_, (same, paired), _, _) in zip(items, pairs):
            assert name == same and isinstance(paired, tuple)
            assert list(paired) == [tuple(item.split(b"=", 1)) for item in listed]
    # A value may hold '='; pairs and items agree with the component's.
    parser = zanhtml.Parser(attributes="pairs")
    seen = []
    parser.on_tag = lambda name, attributes: seen.append(attributes)
    parser.set_text(b"<a href='x?a=b' title=>")
    parser.parse()
    assert seen == [((b"href", b"x?a=b"), (b"title", b""))]
    assert zanhtml.scan(b"<a href='x?a=b' title=>", events="tag")[0][1][1] == seen[0]


@pytest.mark.parametrize("bad,error", [("OnTags", ValueError), ("tag;text", ValueError),
                                       ([1], TypeError)])
def test_unknown_kinds_are_refused(bad, error):
    with pytest.raises(error):
        zanhtml.scan(b"<p>", events=bad)
    with pytest.raises(error):
        zanhtml.summary(b"<p>", events=bad)
    with pytest.raises(ValueError):
        zanhtml.scan(b"<p>", attributes="dict")


def counts_of(events):
    kinds = {k: 0 for k in KINDS}
    errors, tags = {}, {}
    for kind, data, _, _ in events:
        kinds[kind] += 1
        if kind == "OnError":
            errors[data] = errors.get(data, 0) + 1
        if kind == "OnTag":
            name = data[0].lower().decode("latin-1")
            tags[name] = tags.get(name, 0) + 1
    return kinds, errors, tags


@pytest.mark.parametrize("lines", [True, False])
def test_summary_counts_the_events_of_the_scan(documents, lines):
    for data in documents:
        kinds, errors, tags = counts_of(zanhtml.scan(data, lines=lines))
        counts = zanhtml.summary(data, lines=lines)
        assert counts == {"bytes": len(data), "events": kinds, "errors": errors, "tags": tags}
        # A file read in pieces, and a filter, give the same counts.
        assert zanhtml.summary(io.BytesIO(data), lines=lines) == counts
        only = zanhtml.summary(data, events="tag,error", lines=lines)
        assert only["events"] == {"OnTag": kinds["OnTag"], "OnError": kinds["OnError"]}
        assert only["tags"] == tags and only["errors"] == errors


def test_summary_of_a_file_in_pieces(tmp_path, fixtures):
    # Larger than one piece: pieces cut blocks, and the counts stay the same.
    data = b"".join(path.read_bytes() for path in fixtures) * 40
    path = tmp_path / "big.html"
    path.write_bytes(data)
    with open(path, "rb") as f:
        assert zanhtml.summary(f) == zanhtml.summary(data)
    with pytest.raises(TypeError):
        zanhtml.summary("text")
    with pytest.raises(TypeError):
        zanhtml.summary(12)


def test_threads_share_nothing(fixtures):
    pages = [path.read_bytes() for path in fixtures] * 20
    expected = [zanhtml.summary(p) for p in pages]
    scans = [zanhtml.scan(p, events="tag") for p in pages]
    results = [None] * 4

    def work(k):
        results[k] = ([zanhtml.summary(p) for p in pages[k::4]],
                      [zanhtml.scan(p, events="tag") for p in pages[k::4]])

    threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for k in range(4):
        assert results[k] == (expected[k::4], scans[k::4])
