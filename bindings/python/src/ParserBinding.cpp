// zanhtml.Parser: the component TZanHtmlParser, its handlers Python callables.

#include "Buffer.h"
#include "Filters.h"
#include "ScanBinding.h"

#include "framework/Exceptions.h"
#include "parser/ZanHtmlParser.h"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace py = pybind11;

namespace zanpy {

namespace {

// Holds the component and one Python callable per event. An event is assigned on the
// component only while its handler is not None, so the component prepares only what is
// handled. A handler's exception passes through the component's scan and reaches the caller
// of parse().
class TPyParser {
public:
  // Both switches go straight to the component, which is their only home: the translate and
  // normalize properties read them back from there. Only the attribute shape is kept on this side.
  TPyParser(bool Translate, bool Normalize, bool Pairs) : FPairs(Pairs) {
    FParser.SetTranslate(Translate);
    FParser.SetNormalize(Normalize);
  }

  zan::TZanHtmlParser FParser;
  bool FPairs; // on_tag's attributes as (name, value) tuples, not the component's items
  // Owns the references to the callables and is what the Python properties read. The component's
  // events are set apart from these, so a change to one must go through the setter in
  // DefineHandler, which keeps the two in step.
  py::object Block = py::none(), Tag = py::none(), Text = py::none(), Comment = py::none(),
             Script = py::none(), DTDTag = py::none(), Error = py::none();

  // The view holds the caller's buffer only until this returns; its second argument is the name
  // that an error message shows.
  void SetText(py::handle Data) {
    const TByteView Input(Data, "set_text()");
    FParser.Content()->SetText(Input.Bytes());
  }

  void Load(const py::object& Path) {
    // os.fsencode takes a str, bytes or path object and gives the bytes of the file name, so the
    // cast copies them with no further decoding.
    const std::string Name = py::module_::import("os").attr("fsencode")(Path).cast<std::string>();
    try {
      FParser.Content()->LoadFromFile(Name);
    } catch (const zan::Exception& E) {
      // The Python error must be set before the throw: error_already_set picks up the pending
      // error when it is constructed.
      PyErr_SetString(PyExc_OSError, E.what());
      throw py::error_already_set();
    }
  }

  // Each read joins the text anew and copies it into a fresh bytes object.
  py::bytes Source() const {
    const std::string Joined = FParser.Content()->Text();
    return py::bytes(Joined);
  }

  void Parse() {
    try {
      // Only the size error is translated, to ValueError. A Python exception from a handler is of
      // another type, so it passes this catch unchanged.
      FParser.Parse();
    } catch (const zan::EDocumentTooLarge& E) {
      throw py::value_error(E.what());
    }
  }

  // Runs only while a callable is assigned, so Block is not None here. The token is copied into a
  // new bytes object, which the handler may keep after the call; the other token methods work the
  // same way.
  void OnBlock(zan::TObject*, std::string Token) { Block(py::bytes(Token)); }
  void OnTag(zan::TObject*, std::string Name, zan::TStringList* Attributes) {
    if (!FPairs) {
      py::list Items(Attributes->Count());
      for (int I = 0; I < Attributes->Count(); ++I) {
        const std::string_view Item = Attributes->Get(I);
        Items[static_cast<std::size_t>(I)] = py::bytes(Item.data(), Item.size());
      }
      Tag(py::bytes(Name), Items);
      return;
    }
    // As scan() gives them: a tuple of (name, value); an item is name=value, a name holds
    // no '='.
    py::tuple Pairs(Attributes->Count());
    for (int I = 0; I < Attributes->Count(); ++I) {
      const std::string_view Item = Attributes->Get(I);
      // Both min calls serve an item without '='. For "href=a" Equals is 4 and the value starts at
      // 5. For "checked" find gives npos, Equals becomes 7, the whole length, and the value starts
      // at 7 and is empty; an unclamped start of 8 would make substr throw. Only the first '='
      // splits, so "a=b=c" gives "a" and "b=c".
      const std::size_t Equals = std::min(Item.find('='), Item.size());
      const std::string_view Value = Item.substr(std::min(Equals + 1, Item.size()));
      Pairs[static_cast<std::size_t>(I)] =
          py::make_tuple(py::bytes(Item.data(), Equals), py::bytes(Value.data(), Value.size()));
    }
    Tag(py::bytes(Name), Pairs);
  }
  void OnText(zan::TObject*, std::string Token) { Text(py::bytes(Token)); }
  void OnComment(zan::TObject*, std::string Token) { Comment(py::bytes(Token)); }
  void OnScript(zan::TObject*, std::string Token) { Script(py::bytes(Token)); }
  void OnDTDTag(zan::TObject*, std::string Token) { DTDTag(py::bytes(Token)); }
  void OnError(zan::TObject*, std::int32_t Number, std::int32_t Pos, bool& Abort) {
    // A handler that returns nothing gives None, which is false, so the parse goes on.
    const py::object Result = Error(Number, Pos);
    Abort = PyObject_IsTrue(Result.ptr()) == 1;
  }
};

// A property for one handler: None unassigns the component's event.
template <py::object TPyParser::*Field, class TEventType, auto Thunk>
void DefineHandler(py::class_<TPyParser>& Class, const char* Name,
                   TEventType zan::TZanHtmlParser::*Event, const char* Doc) {
  Class.def_property(
      Name, [](const TPyParser& P) { return P.*Field; },
      [Event](TPyParser& P, py::object Handler) {
        // Checked before anything is changed, so a refused value leaves the old handler and its
        // event in place.
        if (!Handler.is_none() && !PyCallable_Check(Handler.ptr()))
          throw py::type_error("a handler must be callable or None");
        // Must be read before the move: a moved-from object holds null, not None, so a later
        // is_none() would be false and the event would be bound for a handler of None.
        const bool Assigned = !Handler.is_none();
        P.*Field = std::move(Handler);
        // The binding is given the address of P itself, so the object must not move while an event
        // is assigned. FParser is a member of P, so the two end together.
        if (Assigned)
          P.FParser.*Event = TEventType::template Bind<Thunk>(&P);
        else
          (P.FParser.*Event).Clear();
      },
      Doc);
}

} // namespace

void BindParser(py::module_& M) {
  using namespace py::literals;
  py::class_<TPyParser> Class(M, "Parser", PlainType(),
                              R"(Parser(*, translate=True, normalize=True, attributes="items")

The component: its text set by set_text(data) or load(path), its handlers on_block(token),
on_tag(name, items), on_text(text), on_comment(text), on_script(body), on_dtd_tag(content)
and on_error(error, pos) (a true result ends the parse), all None at first. parse() scans the
text once and calls the handlers in document order; an exception raised in a handler ends
the parse and reaches the caller of parse(). Strings are bytes; tag items are b"name=value",
as the component's list holds them, or with attributes="pairs" a tuple of (b"name", b"value").)");
  Class
      .def(py::init([](bool Translate, bool Normalize, const py::object& Attributes) {
             // A bad shape throws ValueError before the constructor runs, so no half-made parser
             // appears. The shape is fixed here for the object's life, as no property changes it.
             // pybind11 takes ownership of the returned pointer.
             return new TPyParser(Translate, Normalize, ParseAttributes(Attributes));
           }),
           py::kw_only(), "translate"_a = true, "normalize"_a = true, "attributes"_a = "items")
      .def_property(
          "translate", [](const TPyParser& P) { return P.FParser.Translate(); },
          [](TPyParser& P, bool V) { P.FParser.SetTranslate(V); },
          "Decode character references in names, values and texts.")
      .def_property(
          "normalize", [](const TPyParser& P) { return P.FParser.Normalize(); },
          [](TPyParser& P, bool V) { P.FParser.SetNormalize(V); },
          "Collapse white space in names, values and texts.")
      .def("set_text", &TPyParser::SetText, "data"_a,
           "set_text(self, data)\n--\n\nSets the text from bytes: lines end at CR LF, LF or a lone "
           "CR.")
      .def("load", &TPyParser::Load, "path"_a,
           "load(self, path)\n--\n\nSets the text from a file, as set_text does; OSError when it "
           "cannot be read.")
      .def_property_readonly("text", &TPyParser::Source,
                             "The text parse() scans: every line followed by CR LF.")
      .def("parse", &TPyParser::Parse, "parse(self)\n--\n\nScans the text and calls the handlers.");
  using TToken = zan::THtmlTokenEvent;
  // The field, the method and the event must belong together: the method calls the callable in
  // that field, and the compiler cannot catch a mix-up between two token events, whose types are
  // the same.
  DefineHandler<&TPyParser::Block, TToken, &TPyParser::OnBlock>(
      Class, "on_block", &zan::TZanHtmlParser::OnBlock, "on_block(token): every raw block.");
  // Takes its own event type, since the method receives a name and a list rather than one token.
  DefineHandler<&TPyParser::Tag, zan::THtmlTagEvent, &TPyParser::OnTag>(
      Class, "on_tag", &zan::TZanHtmlParser::OnTag, "on_tag(name, items): start and end tags.");
  DefineHandler<&TPyParser::Text, TToken, &TPyParser::OnText>(
      Class, "on_text", &zan::TZanHtmlParser::OnText, "on_text(text): a text run.");
  DefineHandler<&TPyParser::Comment, TToken, &TPyParser::OnComment>(
      Class, "on_comment", &zan::TZanHtmlParser::OnComment, "on_comment(text)");
  DefineHandler<&TPyParser::Script, TToken, &TPyParser::OnScript>(
      Class, "on_script", &zan::TZanHtmlParser::OnScript, "on_script(body)");
  DefineHandler<&TPyParser::DTDTag, TToken, &TPyParser::OnDTDTag>(
      Class, "on_dtd_tag", &zan::TZanHtmlParser::OnDTDTag, "on_dtd_tag(content)");
  // The one handler whose result matters: OnError passes it back through Abort.
  DefineHandler<&TPyParser::Error, zan::THtmlErrorEvent, &TPyParser::OnError>(
      Class, "on_error", &zan::TZanHtmlParser::OnError,
      "on_error(error, pos): a markup error; a true result ends the parse.");
}

} // namespace zanpy
