// zanhtml.summary: the counts of a document's events, as qzscan's stats give them, computed
// without making the events as Python objects and without the GIL for the scan.

#include "Buffer.h"
#include "EventList.h"
#include "Filters.h"
#include "ScanBinding.h"
#include "TagCounter.h"

#include "core/LineEnds.h"
#include "core/MarkupStream.h"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace py = pybind11;

namespace zanpy {

namespace {

struct TSummary {
  std::uint64_t Bytes = 0;
  std::array<std::uint64_t, EventKindCount> Events{};
  std::map<std::int32_t, std::uint64_t> Errors;
  TTagCounter Tags; // names in lower case, as qzscan counts
};

// Counts the asked kinds; the scanner prepares nothing for the others.
class TCountSink : public zan::TScanSink {
public:
  TCountSink(TSummary& Summary, TEventMask Mask) : FSummary(Summary), FMask(Mask) {}

  [[nodiscard]] bool WantsBlock() const { return Has(FMask, ekBlock); }
  [[nodiscard]] bool WantsTag() const { return Has(FMask, ekTag); }
  [[nodiscard]] bool WantsText() const { return Has(FMask, ekText); }
  [[nodiscard]] bool WantsComment() const { return Has(FMask, ekComment); }
  [[nodiscard]] bool WantsScript() const { return Has(FMask, ekScript); }
  [[nodiscard]] bool WantsDTDTag() const { return Has(FMask, ekDTDTag); }
  [[nodiscard]] bool WantsError() const { return Has(FMask, ekError); }

  void OnBlock(std::string_view, zan::TSpan) {
    if (Has(FMask, ekBlock)) ++FSummary.Events[ekBlock];
  }
  void OnTag(std::string_view Name, zan::TSpan, const zan::TAttributeList&) {
    ++FSummary.Events[ekTag];
    FSummary.Tags.Add(Name);
  }
  void OnText(std::string_view, zan::TSpan) { ++FSummary.Events[ekText]; }
  void OnComment(std::string_view, zan::TSpan) { ++FSummary.Events[ekComment]; }
  void OnScript(std::string_view, zan::TSpan) { ++FSummary.Events[ekScript]; }
  void OnDTDTag(std::string_view, zan::TSpan) { ++FSummary.Events[ekDTDTag]; }
  void OnError(std::int32_t Error, std::int64_t, bool&) {
    ++FSummary.Events[ekError];
    ++FSummary.Errors[Error];
  }

private:
  TSummary& FSummary;
  TEventMask FMask;
};

// The document in pieces through the core's stream (the line stream for the component's
// text), so that neither a whole copy of the text nor the 2 GiB limit of a whole scan
// applies: only a block must stay below 2 GiB.
class TSummaryScan {
public:
  TSummaryScan(TEventMask Mask, bool Translate, bool Normalize, bool Lines)
      : FSink(FSummary, Mask), FStream(MakeStream(FSink, Lines)), FMask(Mask) {
    FSink.Options.Translate = Translate;
    FSink.Options.Normalize = Normalize;
  }

  void Feed(std::string_view Bytes) {
    FSummary.Bytes += Bytes.size();
    std::visit([&](auto& Stream) { Stream.Feed(Bytes); }, FStream);
  }
  void Finish() {
    std::visit([](auto& Stream) { Stream.Finish(); }, FStream);
  }

  py::dict ToPython() const {
    py::dict Events;
    for (int K = 0; K < EventKindCount; ++K)
      if (Has(FMask, static_cast<TEventKind>(K)))
        Events[EventNames[K]] = FSummary.Events[static_cast<std::size_t>(K)];
    py::dict Errors;
    for (const auto& [Error, Count] : FSummary.Errors) Errors[py::int_(Error)] = Count;
    // In byte order of the names, as qzscan's stats list ties: the same dict on every run.
    py::dict Tags;
    for (const auto& [Name, Count] : FSummary.Tags.Sorted()) {
      // Each byte one character (Latin-1), as qzscan's JSON writes names.
      py::str Key = py::reinterpret_steal<py::str>(
          PyUnicode_DecodeLatin1(Name.data(), static_cast<Py_ssize_t>(Name.size()), nullptr));
      Tags[Key] = Count;
    }
    py::dict Result;
    Result["bytes"] = FSummary.Bytes;
    Result["events"] = Events;
    Result["errors"] = Errors;
    Result["tags"] = Tags;
    return Result;
  }

private:
  using TBytesStream = zan::TMarkupStream<TCountSink>;
  using TLinesStream = zan::TLineStream<TCountSink>;
  using TAnyStream = std::variant<TBytesStream, TLinesStream>;
  static TAnyStream MakeStream(TCountSink& Sink, bool Lines) {
    return Lines ? TAnyStream(std::in_place_type<TLinesStream>, Sink)
                 : TAnyStream(std::in_place_type<TBytesStream>, Sink);
  }

  TSummary FSummary;
  TCountSink FSink;
  TAnyStream FStream;
  TEventMask FMask;
};

// Pieces of a whole buffer: the line stream makes each piece's text in a room of its size.
constexpr std::size_t PieceSize = 1 << 20;

py::dict Summary(py::handle Data, py::handle EventKinds, bool Translate, bool Normalize,
                 bool Lines) {
  const TEventMask Mask = ParseEvents(EventKinds);
  TSummaryScan Scan(Mask, Translate, Normalize, Lines);
  if (PyObject_CheckBuffer(Data.ptr()) || PyUnicode_Check(Data.ptr())) {
    const TByteView Input(Data, "summary()");
    {
      const py::gil_scoped_release Release;
      std::string_view Rest = Input.Bytes();
      while (!Rest.empty()) {
        const std::string_view Piece = Rest.substr(0, PieceSize);
        Scan.Feed(Piece);
        Rest.remove_prefix(Piece.size());
      }
      Scan.Finish();
    }
    return Scan.ToPython();
  }
  if (!py::hasattr(Data, "readinto"))
    throw py::type_error("summary() takes bytes (or any buffer) or a binary file open for "
                         "reading (an object with readinto)");
  // A file: read into one buffer piece after piece (the file's own readinto decides whether
  // it holds the GIL), each piece scanned without the GIL.
  const auto Buffer = py::reinterpret_steal<py::object>(
      PyByteArray_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(PieceSize)));
  if (!Buffer) throw py::error_already_set();
  const py::object View = py::reinterpret_steal<py::object>(PyMemoryView_FromObject(Buffer.ptr()));
  if (!View) throw py::error_already_set();
  const py::object ReadInto = Data.attr("readinto");
  for (;;) {
    const py::object Got = ReadInto(View);
    if (Got.is_none())
      throw py::value_error("summary(): the file gave no bytes (a non-blocking file is not "
                            "taken)");
    const auto Size = Got.cast<std::size_t>();
    if (Size == 0) break;
    if (Size > PieceSize) throw py::value_error("summary(): readinto() claimed too many bytes");
    const std::string_view Piece(PyByteArray_AS_STRING(Buffer.ptr()), Size);
    const py::gil_scoped_release Release;
    Scan.Feed(Piece);
  }
  {
    const py::gil_scoped_release Release;
    Scan.Finish();
  }
  return Scan.ToPython();
}

} // namespace

void BindSummary(py::module_& M) {
  using namespace py::literals;
  M.def("summary", &Summary, "data"_a, py::kw_only(), "events"_a = py::none(), "translate"_a = true,
        "normalize"_a = true, "lines"_a = true,
        R"(summary(data, *, events=None, translate=True, normalize=True, lines=True)
--

Returns a dict of counts.

The counts of scan(data)'s events without the events, as qzscan's stats give them:
{"bytes": N, "events": {KIND: COUNT}, "errors": {NUMBER: COUNT}, "tags": {NAME: COUNT}}.
Tag names are in lower case ("/p" for an end tag), their bytes read as Latin-1, in byte
order. data is
bytes (or any buffer), or a binary file open for reading, read in pieces of 1 MiB. events
limits the counts to these kinds, as in scan(). The document is scanned in pieces without
the GIL, so it may be larger than 2 GiB; one block over 2,147,483,646 bytes raises
ValueError.)");
}

} // namespace zanpy
