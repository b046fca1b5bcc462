// zanhtml._zanhtml.summarize: the counts of a document's events, computed without building
// them as Python objects (the cluster tool's work on each document).

#include "Buffer.h"
#include "EventList.h"
#include "LineText.h"
#include "ScanBinding.h"

#include "core/MarkupScanner.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <map>
#include <string>
#include <unordered_map>

namespace py = pybind11;

namespace zanpy {

namespace {

struct TSummary {
  // Indexed by TEventKind; the braces start every count at zero.
  std::array<std::uint64_t, EventKindCount> Events{};
  // An ordered map, so the errors dict is filled in ascending order of error number. The order of
  // the tags dict is unspecified.
  std::map<std::int32_t, std::uint64_t> Errors;
  std::unordered_map<std::string, std::uint64_t> Tags; // names in lower case, as qzscan counts
};

// Touches no Python object, so it can run without the GIL. It keeps no view of the scanned text:
// tag names are copied and the rest is only counted.
class TCountSink : public zan::TScanSink {
public:
  explicit TCountSink(TSummary& Summary) : FSummary(Summary) {}
  void OnBlock(std::string_view, zan::TSpan) { ++FSummary.Events[ekBlock]; }
  void OnTag(std::string_view Name, zan::TSpan, const zan::TAttributeList&) {
    ++FSummary.Events[ekTag];
    // FName is a member so that its buffer serves one tag after another. Only A to Z are changed,
    // whatever the locale: "DIV" and "div" share a count, "/P" becomes "/p", and bytes from 0x80
    // up stay as they are.
    FName.assign(Name);
    for (char& C : FName)
      if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
    // A name seen for the first time is inserted with zero and then counted as 1.
    ++FSummary.Tags[FName];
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
  std::string FName;
};

py::tuple Summarize(py::handle Data, bool Translate, bool Normalize, bool Lines) {
  const TByteView Input(Data, "summarize()");
  TSummary Summary;
  {
    const py::gil_scoped_release Release;
    // Text may end with this block, unlike in Scan, because only counts leave it.
    std::string Text;
    if (Lines) Text = ComponentText(Input.Bytes());
    TCountSink Sink(Summary);
    Sink.Options.Translate = Translate;
    Sink.Options.Normalize = Normalize;
    zan::ScanMarkup(Lines ? std::string_view(Text) : Input.Bytes(), Sink);
  }
  py::dict Events;
  // The index serves both EventNames and the counts, so the two must keep the order of TEventKind.
  // Kinds that did not occur are listed with 0, while Errors and Tags hold only what was found.
  for (int K = 0; K < EventKindCount; ++K)
    Events[EventNames[K]] = Summary.Events[static_cast<std::size_t>(K)];
  py::dict Errors;
  for (const auto& [Error, Count] : Summary.Errors) Errors[py::int_(Error)] = Count;
  py::dict Tags;
  // The key is built by hand because pybind11 would read a std::string as UTF-8 and fail on other
  // bytes. Latin-1 accepts every byte and keeps different names different.
  for (const auto& [Name, Count] : Summary.Tags) {
    // Each byte one character (Latin-1), as qzscan writes names.
    py::str Key = py::reinterpret_steal<py::str>(
        PyUnicode_DecodeLatin1(Name.data(), static_cast<Py_ssize_t>(Name.size()), nullptr));
    Tags[Key] = Count;
  }
  return py::make_tuple(Events, Errors, Tags);
}

} // namespace

void BindSummary(py::module_& M) {
  using namespace py::literals;
  M.def("summarize", &Summarize, "data"_a, py::kw_only(), "translate"_a = true,
        "normalize"_a = true, "lines"_a = true,
        R"(summarize(data, *, translate=True, normalize=True, lines=True) -> (events, errors, tags)

The counts of scan(data)'s events without the events: events maps each kind to its count,
errors each error number to its count, tags each tag name (lower case, "/p" for an end tag,
bytes read as Latin-1) to its count.)");
}

} // namespace zanpy
