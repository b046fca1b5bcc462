// zanhtml.scan and zanhtml.Stream: the core scanner's events as tuples.

#include "ScanBinding.h"
#include "Buffer.h"
#include "EventList.h"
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

// Gathers every event with its place in the scanned text.
class TCollectSink : public zan::TScanSink {
public:
  // The sink keeps a reference to the list, so the list must outlive it. The switches are set in
  // the body because Options belongs to the base class.
  explicit TCollectSink(TEventList& Events, bool Translate, bool Normalize) : FEvents(Events) {
    Options.Translate = Translate;
    Options.Normalize = Normalize;
  }

  void OnBlock(std::string_view Raw, zan::TSpan Block) {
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
};

// Reset must come before the scan: the list compares each string with Text to decide whether to
// keep a view or a copy. Text must then stay in place until the events have been turned into
// Python objects.
void ScanInto(std::string_view Text, bool Translate, bool Normalize, TEventList& Events) {
  Events.Reset(Text);
  TCollectSink Sink(Events, Translate, Normalize);
  zan::ScanMarkup(Text, Sink);
}

// Needs the GIL. ToPython returns a new reference, so it is stolen; borrowing it would add a
// second one and leak the list.
py::list ToList(const TEventList& Events) {
  PyObject* const List = Events.ToPython();
  if (List == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::list>(List);
}

py::list Scan(py::handle Data, bool Translate, bool Normalize, bool Lines) {
  // Input, Events and Text are declared outside the block below because the events may point into
  // the input or into Text, and ToList still reads them after the scan.
  const TByteView Input(Data, "scan()");
  TEventList Events;
  std::string Text;
  {
    const py::gil_scoped_release Release;
    if (Lines) Text = ComponentText(Input.Bytes());
    // Positions count in the text that is scanned. For "a\nb" the b is at 3 with lines=False, but
    // at 4 with lines=True, where the text is "a\r\nb\r\n".
    ScanInto(Lines ? std::string_view(Text) : Input.Bytes(), Translate, Normalize, Events);
  }
  return ToList(Events);
}

// A document in pieces, on the core's stream; with lines, on the core's line stream, which
// makes the component's text of the pieces as they come. The scan runs without the GIL; a
// Stream used from two threads at once takes one piece after the other.
class TStream {
public:
  // The sink refers to FEvents and the stream is built on the sink, so these members must stay
  // declared in the order list, sink, stream.
  TStream(bool Translate, bool Normalize, bool Lines)
      : FSink(FEvents, Translate, Normalize), FStream(MakeStream(FSink, Lines)) {}

  py::list Feed(py::handle Data) {
    // The view is taken while the GIL is still held; the step that Run calls without the GIL only
    // reads its bytes.
    const TByteView Input(Data, "feed()");
    return Run("feed()",
               [&] { std::visit([&](auto& Stream) { Stream.Feed(Input.Bytes()); }, FStream); });
  }

  py::list Close() {
    return Run("close()", [&] {
      std::visit([](auto& Stream) { Stream.Finish(); }, FStream);
      // Set only after Finish has returned. If Finish throws, Run marks the stream as broken
      // instead, and later calls report the failed scan.
      FClosed = true;
    });
  }

private:
  using TBytesStream = zan::TMarkupStream<TCollectSink>;
  using TLinesStream = zan::TLineStream<TCollectSink>;
  using TAnyStream = std::variant<TBytesStream, TLinesStream>;
  static TAnyStream MakeStream(TCollectSink& Sink, bool Lines) {
    // The chosen stream is built inside the variant and returned without a move.
    return Lines ? TAnyStream(std::in_place_type<TLinesStream>, Sink)
                 : TAnyStream(std::in_place_type<TBytesStream>, Sink);
  }

  template <class TStep> py::list Run(const char* What, TStep Step) {
    TEventList Events;
    {
      // The lock is declared after Release, so it is freed before the GIL is taken back: no thread
      // waits for the mutex while holding the GIL, or for the GIL while holding the mutex.
      const py::gil_scoped_release Release;
      const std::lock_guard<std::mutex> Lock(FMutex);
      // The flags are tested under the lock because another thread's step may set them.
      // py::value_error is a plain C++ exception, so it can be thrown without the GIL.
      if (FClosed) throw py::value_error(std::string(What) + " on a closed Stream");
      if (FBroken) throw py::value_error(std::string(What) + " on a Stream whose scan failed");
      // Needed on every step, since the swap below leaves FEvents with a new list that is not in
      // copying mode.
      FEvents.ResetCopying();
      try {
        Step();
      } catch (...) {
        // A step that threw may have stopped in the middle of a piece, so the stream takes no more
        // input.
        FBroken = true;
        throw;
      }
      // The contents are exchanged, not the object, so the sink's reference stays valid. The
      // Python objects are then built from the local list, after the lock is freed.
      std::swap(Events, FEvents);
    }
    return ToList(Events);
  }

  // The events of the running step; their strings are copied, since the stream's text
  // moves between pieces.
  TEventList FEvents;
  TCollectSink FSink;
  TAnyStream FStream;
  bool FClosed = false, FBroken = false;
  std::mutex FMutex;
};

} // namespace

void BindScan(py::module_& M) {
  using namespace py::literals;
  M.def("scan", &Scan, "data"_a, py::kw_only(), "translate"_a = true, "normalize"_a = true,
        "lines"_a = true,
        R"(scan(data, *, translate=True, normalize=True, lines=True) -> list of events

Scans data (bytes or any buffer) and returns its events in document order, each a tuple
(kind, data, pos, end): kind is "OnBlock", "OnTag", "OnText", "OnComment", "OnScript",
"OnDTDTag" or "OnError"; data is bytes, (name, [b"name=value", ...]) for OnTag, the error
number for OnError; pos and end are 1-based positions in the scanned text, end exclusive.
With lines=True the text is the component's: every line ends in CR LF and the text ends
before the first NUL byte; lines=False scans data as it is. The scan runs without the GIL.)");

  py::class_<TStream>(M, "Stream", R"(Stream(*, translate=True, normalize=True, lines=True)

A document in pieces: feed(data) returns the events completed so far, close() the rest;
together they are scan() of the whole document with the same switches.)")
      .def(py::init<bool, bool, bool>(), py::kw_only(), "translate"_a = true, "normalize"_a = true,
           "lines"_a = true)
      .def("feed", &TStream::Feed, "data"_a,
           "Takes the next piece; returns the events it completed.")
      .def("close", &TStream::Close, "Ends the document; returns the remaining events.");
}

} // namespace zanpy
