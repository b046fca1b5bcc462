import pytest

import zanhtml

DOCUMENT = (b"<!DOCTYPE html>\n<p class=note id='x'>Tom &amp; Jerry</p>\r\n<!-- c -->"
            b"<script>if (a<b) {}</script>1 > 0 <a <b>c</a>")

HANDLERS = ["on_block", "on_tag", "on_text", "on_comment", "on_script", "on_dtd_tag",
            "on_error"]
KINDS = ["OnBlock", "OnTag", "OnText", "OnComment", "OnScript", "OnDTDTag", "OnError"]


def recording_parser(data, **switches):
    parser = zanhtml.Parser(**switches)
    parser.set_text(data)
    seen = []
    for handler, kind in zip(HANDLERS, KINDS):
        if kind == "OnTag":
            setattr(parser, handler, lambda name, items: seen.append(("OnTag", (name, items))))
        elif kind == "OnError":
            setattr(parser, handler, lambda error, pos: seen.append(("OnError", (error, pos))))
        else:
            setattr(parser, handler, lambda token, kind=kind: seen.append((kind, token)))
    return parser, seen


@pytest.mark.parametrize("switches", [{}, {"translate": False}, {"normalize": False}])
def test_handlers_see_what_scan_reports(switches):
    parser, seen = recording_parser(DOCUMENT, **switches)
    parser.parse()
    expected = [(kind, (data, pos) if kind == "OnError" else data)
                for kind, data, pos, end in zanhtml.scan(DOCUMENT, attributes="items",
                                                         **switches)]
    assert seen == expected
    assert parser.translate == switches.get("translate", True)
    assert parser.normalize == switches.get("normalize", True)


def test_a_true_result_of_on_error_ends_the_parse():
    parser, seen = recording_parser(DOCUMENT)
    parser.on_error = lambda error, pos: seen.append(("OnError", error)) or True
    parser.parse()
    assert seen[-1] == ("OnError", 5)
    assert ("OnTag", (b"/a", [])) not in seen


def test_an_exception_in_a_handler_ends_the_parse_and_reaches_the_caller():
    parser, seen = recording_parser(DOCUMENT)

    class Stop(Exception):
        pass

    def on_text(text):
        seen.append(("OnText", text))
        raise Stop(text)

    parser.on_text = on_text
    with pytest.raises(Stop) as raised:
        parser.parse()
    assert raised.value.args == (b"Tom & Jerry",)
    assert seen[-1] == ("OnText", b"Tom & Jerry")
    # The parser is usable again afterwards.
    parser.on_text = None
    seen.clear()
    parser.parse()
    assert ("OnText", b"Tom & Jerry") not in seen and ("OnTag", (b"/a", [])) in seen


def test_handlers_are_none_at_first_and_must_be_callable():
    parser = zanhtml.Parser()
    assert all(getattr(parser, h) is None for h in HANDLERS)
    with pytest.raises(TypeError, match="callable"):
        parser.on_tag = 3
    parser.set_text(DOCUMENT)
    parser.parse()  # no handler: nothing to call


def test_load_reads_a_file_as_set_text(tmp_path):
    path = tmp_path / "page.html"
    path.write_bytes(DOCUMENT)
    loaded, seen_loaded = recording_parser(b"")
    loaded.load(path)
    loaded.parse()
    given, seen_given = recording_parser(DOCUMENT)
    given.parse()
    assert seen_loaded == seen_given
    assert loaded.text == given.text and loaded.text.endswith(b"\r\n")
    with pytest.raises(OSError):
        loaded.load(tmp_path / "missing.html")
    with pytest.raises(TypeError, match="encode"):
        loaded.set_text("text")
