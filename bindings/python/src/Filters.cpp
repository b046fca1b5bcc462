/*
 * Turns the keyword arguments of a call into plain values: a mask with one bit per event kind, and
 * a bool for the attribute shape. ParseEvents splits a str at its commas or walks an iterable, has
 * KindOf map each name to its bit, and joins the bits with OR, so order and repeats do not matter.
 * Bad input leaves as a Python exception.
 */
#include "Filters.h"

#include <cctype>
#include <string>
#include <string_view>

namespace py = pybind11;

namespace zanpy {

namespace {

bool SameWord(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (std::size_t I = 0; I < A.size(); ++I)
    if (std::tolower(static_cast<unsigned char>(A[I])) !=
        std::tolower(static_cast<unsigned char>(B[I])))
      return false;
  return true;
}

TEventMask KindOf(std::string_view Name) {
  // Spaces around a name in a list are allowed.
  while (!Name.empty() && Name.front() == ' ') Name.remove_prefix(1);
  while (!Name.empty() && Name.back() == ' ') Name.remove_suffix(1);
  // K is both the index into EventNames and the bit number, so the mask agrees with Has. An empty
  // name matches no kind, so "" and "tag," both raise ValueError.
  for (int K = 0; K < EventKindCount; ++K) {
    const std::string_view Full = EventNames[K];
    if (SameWord(Name, Full) || SameWord(Name, Full.substr(2)) ||
        (K == ekDTDTag && SameWord(Name, "dtd")))
      return static_cast<TEventMask>(1u << K);
  }
  throw py::value_error("unknown event kind '" + std::string(Name) +
                        "' (OnBlock, OnTag, OnText, OnComment, OnScript, OnDTDTag, OnError, or "
                        "block, tag, ...)");
}

} // namespace

TEventMask ParseEvents(py::handle Events) {
  if (Events.is_none()) return AllEvents;
  TEventMask Mask = 0;
  if (PyUnicode_Check(Events.ptr())) {
    const std::string List = Events.cast<std::string>();
    std::size_t From = 0;
    for (;;) {
      const std::size_t Comma = List.find(',', From);
      // For "tag,text" the first pass takes 3 characters from 0, the second starts at 4; there
      // Comma is npos, and substr cuts the huge length to the 4 that remain.
      Mask |= KindOf(std::string_view(List).substr(From, Comma - From));
      if (Comma == std::string::npos) break;
      From = Comma + 1;
    }
    return Mask;
  }
  // An empty iterable gives the mask 0, no kind at all, unlike None.
  for (const py::handle Name : Events) {
    if (!PyUnicode_Check(Name.ptr())) throw py::type_error("events: each kind is a str");
    Mask |= KindOf(Name.cast<std::string>());
  }
  return Mask;
}

bool ParseAttributes(py::handle Attributes) {
  if (PyUnicode_Check(Attributes.ptr())) {
    const std::string Shape = Attributes.cast<std::string>();
    if (Shape == "pairs") return true;
    if (Shape == "items") return false;
  }
  throw py::value_error("attributes is \"pairs\" ((name, value) tuples) or \"items\" "
                        "(b\"name=value\")");
}

} // namespace zanpy
