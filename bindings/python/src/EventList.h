#pragma once

// The events of a scan gathered in C++, without Python objects, so that the scan runs without
// the GIL; ToPython turns them into the module's event tuples afterwards. A string the scan
// hands out as a view of the scanned text is kept as an offset into it; only the strings that
// post-processing rewrote are copied, into one buffer.

#include "core/AttributeList.h"

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zanpy {

enum TEventKind : std::uint8_t { ekBlock, ekTag, ekText, ekComment, ekScript, ekDTDTag, ekError };
inline constexpr int EventKindCount = 7;

// The names the events have in qzscan's output.
inline constexpr const char* EventNames[EventKindCount] = {
    "OnBlock", "OnTag", "OnText", "OnComment", "OnScript", "OnDTDTag", "OnError"};

class TEventList {
public:
  // Text: the scanned text, which must outlive the list's use in ToPython.
  void Reset(std::string_view Text) {
    FText = Text;
    FCopyAll = false;
    FCopies.clear();
    FEvents.clear();
    FItems.clear();
  }
  // For a text that does not stay: every string is copied.
  void ResetCopying() {
    Reset(std::string_view());
    FCopyAll = true;
  }

  void AddToken(TEventKind Kind, std::string_view Data, std::int64_t Pos, std::int64_t End) {
    FEvents.push_back({Kind, 0, Keep(Data), 0, 0, Pos, End});
  }
  void AddTag(std::string_view Name, const zan::TAttributeList& Attributes, std::int64_t Pos,
              std::int64_t End) {
    const std::size_t First = FItems.size();
    for (std::size_t I = 0; I < Attributes.Count(); ++I)
      FItems.push_back({Keep(Attributes.Name(I)), Keep(Attributes.Value(I))});
    FEvents.push_back({ekTag, 0, Keep(Name), First, Attributes.Count(), Pos, End});
  }
  void AddError(std::int32_t Error, std::int64_t Pos, std::int64_t End) {
    FEvents.push_back({ekError, Error, {}, 0, 0, Pos, End});
  }

  [[nodiscard]] std::size_t Size() const noexcept { return FEvents.size(); }
  // Returns a new list reference, or null with a Python error set.
  [[nodiscard]] PyObject* ToPython() const;

private:
  struct TPiece {
    std::size_t Offset;
    std::size_t Length;
    bool Copied; // in FCopies, else in the scanned text
  };
  struct TItem {
    TPiece Name, Value;
  };
  struct TEvent {
    TEventKind Kind;
    std::int32_t Error;
    TPiece Data;
    std::size_t FirstItem, ItemCount;
    std::int64_t Pos, End;
  };

  TPiece Keep(std::string_view S) {
    const char* const Begin = FText.data();
    if (!FCopyAll && S.data() >= Begin && S.data() + S.size() <= Begin + FText.size())
      return {static_cast<std::size_t>(S.data() - Begin), S.size(), false};
    const TPiece P{FCopies.size(), S.size(), true};
    FCopies.append(S);
    return P;
  }
  [[nodiscard]] const char* Where(const TPiece& P) const noexcept {
    return (P.Copied ? FCopies.data() : FText.data()) + P.Offset;
  }
  PyObject* Bytes(const TPiece& P) const {
    return PyBytes_FromStringAndSize(Where(P), static_cast<Py_ssize_t>(P.Length));
  }
  PyObject* TagData(const TEvent& E) const;
  PyObject* BuildList() const;

  std::string_view FText;
  bool FCopyAll = false;
  std::string FCopies;
  std::vector<TEvent> FEvents;
  std::vector<TItem> FItems;
};

} // namespace zanpy
