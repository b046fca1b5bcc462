#pragma once

// The events of a scan gathered in C++, without Python objects, so that the scan runs without
// the GIL; ToPython turns them into the module's event tuples afterwards. A string the scan
// hands out as a view of the scanned text is kept as that view; only the strings that
// post-processing rewrote are copied, into an arena where they stay.

#include "ChunkedStore.h"

#include "core/AttributeList.h"
#include "core/EventKinds.h"

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zanpy {

// The core's kinds and their names (core/EventKinds.h), as in qzscan's output.
using zan::EventKindCount;
using zan::TEventKind;
using enum zan::TEventKind;
inline constexpr const auto& EventNames = zan::EventKindNames;

class TNameCache;

class TEventList {
public:
  // Text: the scanned text, which must outlive the list's use in ToPython.
  void Reset(std::string_view Text) {
    FText = Text;
    FCopyAll = false;
    FCopies.Clear();
    FEvents.Clear();
    FItems.Clear();
  }
  // For a text that does not stay: every string is copied.
  void ResetCopying() {
    Reset(std::string_view());
    FCopyAll = true;
  }

  void AddToken(TEventKind Kind, std::string_view Data, std::int64_t Pos, std::int64_t End) {
    FEvents.PushBack({Keep(Data), Pos, End, 0, 0, Kind});
  }
  void AddTag(std::string_view Name, const zan::TAttributeList& Attributes, std::int64_t Pos,
              std::int64_t End) {
    const std::size_t First = FItems.Size();
    for (std::size_t I = 0; I < Attributes.Count(); ++I)
      FItems.PushBack({Keep(Attributes.Name(I)), Keep(Attributes.Value(I))});
    FEvents.PushBack({Keep(Name), Pos, End, First, Attributes.Count(), ekTag});
  }
  void AddError(std::int32_t Error, std::int64_t Pos, std::int64_t End) {
    FEvents.PushBack({{}, Pos, End, 0, static_cast<std::size_t>(Error), ekError});
  }

  // A tag's attributes as (name, value) tuples of bytes (true) or as b"name=value" items.
  void SetPairs(bool Pairs) noexcept { FPairs = Pairs; }

  [[nodiscard]] std::size_t Size() const noexcept { return FEvents.Size(); }
  // Returns a new list reference, or null with a Python error set.
  [[nodiscard]] PyObject* ToPython() const;

private:
  struct TItem {
    std::string_view Name, Value;
  };
  struct TEvent {
    std::string_view Data; // a tag's name
    std::int64_t Pos, End;
    std::size_t FirstItem;
    std::size_t Count; // a tag's items; an error's number
    TEventKind Kind;
  };

  std::string_view Keep(std::string_view S) {
    const char* const Begin = FText.data();
    if (!FCopyAll && S.data() >= Begin && S.data() + S.size() <= Begin + FText.size()) return S;
    return FCopies.Keep(S);
  }
  PyObject* TagData(const TEvent& E, TNameCache& Names) const;
  static PyObject* AttributeItem(const TItem& Item);
  static PyObject* AttributePair(const TItem& Item, TNameCache& Names);
  PyObject* BuildList() const;

  std::string_view FText;
  bool FCopyAll = false;
  bool FPairs = true;
  TStringArena FCopies;
  TChunkedList<TEvent> FEvents;
  TChunkedList<TItem> FItems;
};

} // namespace zanpy
