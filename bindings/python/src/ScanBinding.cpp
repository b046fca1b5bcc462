// zanhtml.scan and zanhtml.Stream: the core scanner's events as tuples.

#include "ScanBinding.h"
#include "Buffer.h"
#include "EventList.h"
#include "Filters.h"
#include "LineText.h"

#include "core/LineEnds.h"
#include "core/MarkupScanner.h"
#include "core/MarkupStream.h"

#include <pybind11/pybind11.h>

#include <mutex>
#include <string>
#include <utility>
#include <variant>

namespace py = pybind11;

namespace zanpy {

namespace {

// The switches of a scan, from its keyword arguments.
struct TScanShape {
  // ReadShape fills these fields by position, so their order here must match its braces; the four
  // neighbouring bools would swap meaning without a compile error.
  bool Translate = true, Normalize = true, Lines = true, Pairs = true;
  TEventMask Events = AllEvents;
};

// Gathers the asked events with their places in the scanned text; the others the scanner
// does not prepare (no post-processing, no trimming).
class TCollectSink : public zan::TScanSink {
public:
  // Keeps a reference to the caller's list, which must outlive the sink. Options comes from the
  // base class and is set here, before the sink reaches a scan or a stream.
  explicit TCollectSink(TEventList& Events, const TScanShape& Shape)
      : FEvents(Events), FMask(Shape.Events) {
    Options.Translate = Shape.Translate;
    Options.Normalize = Shape.Normalize;
    FEvents.SetPairs(Shape.Pairs);
  }

  // The mask is fixed at construction, so these answers stay the same for the whole scan.
  [[nodiscard]] bool WantsBlock() const { return Has(FMask, ekBlock); }
  [[nodiscard]] bool WantsTag() const { return Has(FMask, ekTag); }
  [[nodiscard]] bool WantsText() const { return Has(FMask, ekText); }
  [[nodiscard]] bool WantsComment() const { return Has(FMask, ekComment); }
  [[nodiscard]] bool WantsScript() const { return Has(FMask, ekScript); }
  [[nodiscard]] bool WantsDTDTag() const { return Has(FMask, ekDTDTag); }
  [[nodiscard]] bool WantsError() const { return Has(FMask, ekError); }

  void OnBlock(std::string_view Raw, zan::TSpan Block) {
    // Unlike the other handlers, this one tests the mask itself: a block that arrives unasked adds
    // nothing.
    if (!Has(FMask, ekBlock)) return;
    FEvents.AddToken(ekBlock, Raw, Block.Pos, Block.End);
  }
  // A tag is where its name is.
  void OnTag(std::string_view Name, zan::TSpan NameSpan, const zan::TAttributeList& Attributes) {
    FEvents.AddTag(Name, Attributes, NameSpan.Pos, NameSpan.End);
  }
  void OnText(std::string_view Text, zan::TSpan Span) {
    FEvents.AddToken(ekText, Text, Span.Pos, Span.End);
  }
  void OnComment(std::string_view Text, zan::TSpan Span) {
    FEvents.AddToken(ekComment, Text, Span.Pos, Span.End);
  }
  void OnScript(std::string_view Body, zan::TSpan Span) {
    FEvents.AddToken(ekScript, Body, Span.Pos, Span.End);
  }
  void OnDTDTag(std::string_view Content, zan::TSpan Span) {
    FEvents.AddToken(ekDTDTag, Content, Span.Pos, Span.End);
  }
  // An error is a point: an empty span at its position.
  void OnError(std::int32_t Error, std::int64_t Pos, bool&) { FEvents.AddError(Error, Pos, Pos); }

private:
  TEventList& FEvents;
  TEventMask FMask;
};

void ScanInto(std::string_view Text, const TScanShape& Shape, TEventList& Events) {
  // The list is reset before the sink's constructor sets the pairs switch on it.
  Events.Reset(Text);
  TCollectSink Sink(Events, Shape);
  zan::ScanMarkup(Text, Sink);
}

TScanShape ReadShape(const py::handle Events, const py::handle Attributes, bool Translate,
                     bool Normalize, bool Lines) {
  // Braces evaluate left to right, so when both arguments are bad the error for attributes is
  // raised, not the one for events. Both parsers read Python objects, so this runs with the GIL
  // held.
  return {Translate, Normalize, Lines, ParseAttributes(Attributes), ParseEvents(Events)};
}

py::list ToList(const TEventList& Events) {
  PyObject* const List = Events.ToPython();
  // Null means that a Python error is already set; otherwise the new reference passes to the
  // py::list without another increment.
  if (List == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::list>(List);
}

py::list Scan(py::handle Data, py::handle EventKinds, py::handle Attributes, bool Translate,
              bool Normalize, bool Lines) {
  const TScanShape Shape = ReadShape(EventKinds, Attributes, Translate, Normalize, Lines);
  const TByteView Input(Data, "scan()");
  TEventList Events;
  // Declared outside the block below, so that the scanned text outlives the scan and is still
  // there when ToList builds the Python objects.
  std::string Text;
  {
    const py::gil_scoped_release Release;
    // Only the lines mode makes a copy, and positions then count in that copy: in "a\nb" the b is
    // at 3 with lines=False, but at 4 once the line end is CR LF.
    if (Lines) Text = ComponentText(Input.Bytes());
    ScanInto(Lines ? std::string_view(Text) : Input.Bytes(), Shape, Events);
  }
  return ToList(Events);
}

// A document in pieces, on the core's stream; with lines, on the core's line stream, which
// makes the component's text of the pieces as they come. The scan runs without the GIL; a
// Stream used from two threads at once takes one piece after the other.
class TStream {
public:
  // Members are built in the order of their declaration: the list, the sink that refers to it,
  // then the stream that gets the sink. Reordering the fields would pass on objects not yet built.
  explicit TStream(const TScanShape& Shape)
      : FSink(FEvents, Shape), FStream(MakeStream(FSink, Shape.Lines)), FPairs(Shape.Pairs) {}

  py::list Feed(py::handle Data) {
    const TByteView Input(Data, "feed()");
    return Run("feed()",
               [&] { std::visit([&](auto& Stream) { Stream.Feed(Input.Bytes()); }, FStream); });
  }

  py::list Close() {
    return Run("close()", [&] {
      std::visit([](auto& Stream) { Stream.Finish(); }, FStream);
      // Reached only if Finish did not throw; after a throw the Stream counts as failed, not
      // closed.
      FClosed = true;
    });
  }

private:
  using TBytesStream = zan::TMarkupStream<TCollectSink>;
  using TLinesStream = zan::TLineStream<TCollectSink>;
  using TAnyStream = std::variant<TBytesStream, TLinesStream>;
  static TAnyStream MakeStream(TCollectSink& Sink, bool Lines) {
    // Each stream is built in place inside the variant, and the result directly in FStream, so
    // neither is moved or copied.
    return Lines ? TAnyStream(std::in_place_type<TLinesStream>, Sink)
                 : TAnyStream(std::in_place_type<TBytesStream>, Sink);
  }

  // Runs one step and returns the events it added. What names the calling method in the error
  // messages.
  template <class TStep> py::list Run(const char* What, TStep Step) {
    TEventList Events;
    {
      const py::gil_scoped_release Release;
      // Taken after the GIL is released and given back before it is retaken. In the other order, a
      // thread holding the GIL could wait for the mutex while its owner waits for the GIL.
      const std::lock_guard<std::mutex> Lock(FMutex);
      // A plain C++ exception, so it may be thrown without the GIL; pybind11 makes the Python
      // error after unwinding has retaken it.
      if (FClosed) throw py::value_error(std::string(What) + " on a closed Stream");
      if (FBroken) throw py::value_error(std::string(What) + " on a Stream whose scan failed");
      FEvents.ResetCopying();
      FEvents.SetPairs(FPairs); // the swap below hands the list's switch on
      try {
        Step();
      } catch (...) {
        // A step that threw may have stopped midway, so its events are not returned and every
        // later call is refused.
        FBroken = true;
        throw;
      }
      // Exchanges contents, not objects, so the sink's reference to FEvents stays valid. The
      // events are now local, and another thread may start the next step while ToList runs outside
      // the lock.
      std::swap(Events, FEvents);
    }
    return ToList(Events);
  }

  // The events of the running step; their strings are copied, since the stream's text
  // moves between pieces.
  TEventList FEvents;
  TCollectSink FSink;
  TAnyStream FStream;
  bool FPairs;
  // Read and written only under FMutex.
  bool FClosed = false, FBroken = false;
  std::mutex FMutex;
};

} // namespace

void BindScan(py::module_& M) {
  using namespace py::literals;
  M.def(
      "scan", &Scan, "data"_a, py::kw_only(), "events"_a = py::none(), "attributes"_a = "pairs",
      "translate"_a = true, "normalize"_a = true, "lines"_a = true,
      R"(scan(data, *, events=None, attributes='pairs', translate=True, normalize=True, lines=True)
--

Returns a list of events.

Scans data (bytes or any buffer) and returns its events in document order, each a tuple
(kind, data, pos, end): kind is "OnBlock", "OnTag", "OnText", "OnComment", "OnScript",
"OnDTDTag" or "OnError"; data is bytes, (name, attributes) for OnTag, the error number for
OnError; pos and end are 1-based positions in the scanned text, end exclusive.
events: only these kinds, as a list of names or one comma-separated str ("OnTag,OnText" or
"tag,text"); the others are not prepared at all (None: every kind).
attributes="pairs": a tag's attributes as ((b"name", b"value"), ...), the pairs html.parser
gives, in a tuple; "items": as the component's list holds them, [b"name=value", ...].
With lines=True the text is the component's: every line ends in CR LF and the text ends
before the first NUL byte; lines=False scans data as it is. The scan runs without the GIL;
only the final objects are made with it.)");

  py::class_<TStream>(
      M, "Stream", PlainType(),
      R"(Stream(*, events=None, attributes="pairs", translate=True, normalize=True, lines=True)

A document in pieces: feed(data) returns the events completed so far, close() the rest;
together they are scan() of the whole document with the same switches.)")
      .def(py::init([](const py::object& Events, const py::object& Attributes, bool Translate,
                       bool Normalize, bool Lines) {
             // The mutex makes TStream neither copyable nor movable, so the factory returns a
             // pointer, which pybind11 takes over and deletes with the Python object.
             return new TStream(ReadShape(Events, Attributes, Translate, Normalize, Lines));
           }),
           py::kw_only(), "events"_a = py::none(), "attributes"_a = "pairs", "translate"_a = true,
           "normalize"_a = true, "lines"_a = true)
      .def("feed", &TStream::Feed, "data"_a,
           "feed(self, data)\n--\n\nTakes the next piece; returns the events it completed.")
      .def("close", &TStream::Close,
           "close(self)\n--\n\nEnds the document; returns the remaining events.");
}

} // namespace zanpy
