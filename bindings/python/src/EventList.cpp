#include "EventList.h"

#include <cstring>
#include <functional>

namespace zanpy {

namespace {

// The last two values made and their objects: Find gives a new reference to an equal one's
// object, Keep remembers a new one (and passes its reference on).
template <class T> class TReuse {
public:
  template <class TEqual = std::equal_to<T>> PyObject* Find(const T& Value, TEqual Equal = {}) {
    for (int I = 0; I < 2; ++I)
      if (FObjects[I] != nullptr && Equal(FValues[I], Value)) {
        Py_INCREF(FObjects[I]);
        return FObjects[I];
      }
    return nullptr;
  }
  PyObject* Keep(const T& Value, PyObject* Object) {
    if (Object == nullptr) return nullptr;
    FValues[FNext] = Value;
    FObjects[FNext] = Object; // borrowed: the list holds it for as long as this lives
    FNext ^= 1;
    return Object;
  }

private:
  T FValues[2]{};
  PyObject* FObjects[2] = {nullptr, nullptr};
  int FNext = 0;
};

// Positions as Python ints, of which many events share a few: a block's end is the next
// one's start, a text's end its block's. The ints made last are kept by value, borrowed
// (the list being built holds them).
class TPositionCache {
public:
  // A new reference to an int equal to Value, or null with a Python error set.
  PyObject* Get(std::int64_t Value) {
    TSlot& Slot = FSlots[static_cast<std::uint64_t>(Value) % SlotCount];
    if (Slot.Object == nullptr || Slot.Value != Value) {
      PyObject* const Made = PyLong_FromLongLong(Value);
      if (Made == nullptr) return nullptr;
      Slot = {Value, Made};
      return Made;
    }
    Py_INCREF(Slot.Object);
    return Slot.Object;
  }

private:
  static constexpr std::size_t SlotCount = 64;
  struct TSlot {
    std::int64_t Value;
    PyObject* Object;
  };
  TSlot FSlots[SlotCount] = {};
};

// The event names as Python strings, made once and shared by every tuple.
PyObject* KindName(TEventKind Kind) {
  static PyObject* Names[EventKindCount] = {};
  if (Names[Kind] == nullptr) Names[Kind] = PyUnicode_InternFromString(EventNames[Kind]);
  return Names[Kind];
}

PyObject* Bytes(std::string_view S) {
  return PyBytes_FromStringAndSize(S.data(), static_cast<Py_ssize_t>(S.size()));
}

} // namespace

// A document names few tags, again and again: each short name is made once a list and its
// bytes object shared (bytes are immutable). A slot holds the last name that hashed to it.
class TNameCache {
public:
  TNameCache() = default;
  TNameCache(const TNameCache&) = delete;
  TNameCache& operator=(const TNameCache&) = delete;
  ~TNameCache() {
    for (PyObject* Name : FSlots) Py_XDECREF(Name);
  }

  // A new reference to bytes equal to Name, or null with a Python error set.
  PyObject* Get(std::string_view Name) {
    if (Name.size() > MostLength) return Bytes(Name);
    std::uint32_t Hash = 2166136261u;
    for (const char C : Name) Hash = (Hash ^ static_cast<unsigned char>(C)) * 16777619u;
    PyObject*& Slot = FSlots[Hash % SlotCount];
    if (Slot == nullptr || static_cast<std::size_t>(PyBytes_GET_SIZE(Slot)) != Name.size() ||
        std::memcmp(PyBytes_AS_STRING(Slot), Name.data(), Name.size()) != 0) {
      PyObject* const Made = Bytes(Name);
      if (Made == nullptr) return nullptr;
      Py_XSETREF(Slot, Made);
    }
    Py_INCREF(Slot);
    return Slot;
  }

private:
  static constexpr std::size_t MostLength = 32, SlotCount = 1024;
  PyObject* FSlots[SlotCount] = {};
};

// The item as the component's list holds it: name=value.
PyObject* TEventList::AttributeItem(const TItem& Item) {
  PyObject* const B = PyBytes_FromStringAndSize(
      nullptr, static_cast<Py_ssize_t>(Item.Name.size() + 1 + Item.Value.size()));
  if (B == nullptr) return nullptr;
  char* const Out = PyBytes_AS_STRING(B);
  if (!Item.Name.empty()) std::memcpy(Out, Item.Name.data(), Item.Name.size());
  Out[Item.Name.size()] = '=';
  if (!Item.Value.empty())
    std::memcpy(Out + Item.Name.size() + 1, Item.Value.data(), Item.Value.size());
  return B;
}

// (name, value): names repeat (href, class), so they come from the name cache.
PyObject* TEventList::AttributePair(const TItem& Item, TNameCache& Names) {
  PyObject* const Name = Names.Get(Item.Name);
  if (Name == nullptr) return nullptr;
  PyObject* const Value = Bytes(Item.Value);
  PyObject* const Pair = Value == nullptr ? nullptr : PyTuple_New(2);
  if (Pair == nullptr) {
    Py_DECREF(Name);
    Py_XDECREF(Value);
    return nullptr;
  }
  PyTuple_SET_ITEM(Pair, 0, Name);
  PyTuple_SET_ITEM(Pair, 1, Value);
  // Two bytes objects can take part in no cycle.
  PyObject_GC_UnTrack(Pair);
  return Pair;
}

PyObject* TEventList::TagData(const TEvent& E, TNameCache& Names) const {
  // Pairs come in a tuple: immutable like them, so that a tag without attributes shares the
  // empty tuple and a whole tag event can leave the cycle collector's lists (nothing in it
  // can refer back). Items come in a list, as the component's list holds them.
  const auto Count = static_cast<Py_ssize_t>(E.Count);
  PyObject* const Items = FPairs ? PyTuple_New(Count) : PyList_New(Count);
  if (Items == nullptr) return nullptr;
  for (std::size_t I = 0; I < E.Count; ++I) {
    const TItem& Item = FItems[E.FirstItem + I];
    PyObject* const B = FPairs ? AttributePair(Item, Names) : AttributeItem(Item);
    if (B == nullptr) {
      Py_DECREF(Items);
      return nullptr;
    }
    if (FPairs)
      PyTuple_SET_ITEM(Items, static_cast<Py_ssize_t>(I), B);
    else
      PyList_SET_ITEM(Items, static_cast<Py_ssize_t>(I), B);
  }
  if (FPairs && Count > 0) PyObject_GC_UnTrack(Items);
  PyObject* const Name = Names.Get(E.Data);
  if (Name == nullptr) {
    Py_DECREF(Items);
    return nullptr;
  }
  PyObject* const Pair = PyTuple_New(2);
  if (Pair == nullptr) {
    Py_DECREF(Name);
    Py_DECREF(Items);
    return nullptr;
  }
  PyTuple_SET_ITEM(Pair, 0, Name);
  PyTuple_SET_ITEM(Pair, 1, Items);
  if (FPairs) PyObject_GC_UnTrack(Pair);
  return Pair;
}

PyObject* TEventList::ToPython() const {
  // Millions of new tuples would set off the cycle collector again and again, to find no
  // cycle: nothing made here refers back. It is paused while the list is built.
  const int WasEnabled = PyGC_Disable();
  PyObject* const Result = BuildList();
  if (WasEnabled) PyGC_Enable();
  return Result;
}

PyObject* TEventList::BuildList() const {
  PyObject* const List = PyList_New(static_cast<Py_ssize_t>(FEvents.Size()));
  if (List == nullptr) return nullptr;
  // Neighbouring events share much: a block ends where the next begins, and a script body or
  // an untrimmed text is its block's own bytes. Equal values take the same (immutable)
  // object, which saves an allocation each.
  TPositionCache Ints;
  TReuse<std::string_view> Pieces;
  TNameCache Names;
  for (std::size_t I = 0; I < FEvents.Size(); ++I) {
    const TEvent& E = FEvents[I];
    PyObject* const Kind = KindName(E.Kind);
    PyObject* Data;
    if (E.Kind == ekTag) {
      Data = TagData(E, Names);
    } else if (E.Kind == ekError) {
      Data = PyLong_FromSize_t(E.Count);
    } else {
      // The same bytes at the same place, not only equal ones: that is a cheap test.
      Data = Pieces.Find(E.Data, [](std::string_view A, std::string_view B) {
        return A.data() == B.data() && A.size() == B.size();
      });
      if (Data == nullptr) Data = Pieces.Keep(E.Data, Bytes(E.Data));
    }
    PyObject* const Pos = Ints.Get(E.Pos);
    PyObject* const End = Pos == nullptr ? nullptr : Ints.Get(E.End);
    PyObject* const Event = PyTuple_New(4);
    if (Kind == nullptr || Data == nullptr || Pos == nullptr || End == nullptr ||
        Event == nullptr) {
      Py_XDECREF(Data);
      Py_XDECREF(Pos);
      Py_XDECREF(End);
      Py_XDECREF(Event);
      Py_DECREF(List);
      return nullptr;
    }
    Py_INCREF(Kind);
    PyTuple_SET_ITEM(Event, 0, Kind);
    PyTuple_SET_ITEM(Event, 1, Data);
    PyTuple_SET_ITEM(Event, 2, Pos);
    PyTuple_SET_ITEM(Event, 3, End);
    // A tuple of strings and numbers can take part in no cycle; the collector would find
    // that out and untrack it, later.
    if (E.Kind != ekTag || FPairs) PyObject_GC_UnTrack(Event);
    PyList_SET_ITEM(List, static_cast<Py_ssize_t>(I), Event);
  }
  return List;
}

} // namespace zanpy
