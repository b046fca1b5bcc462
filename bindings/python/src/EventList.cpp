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

// The event names as Python strings, made once and shared by every tuple.
PyObject* KindName(TEventKind Kind) {
  static PyObject* Names[EventKindCount] = {};
  if (Names[Kind] == nullptr) Names[Kind] = PyUnicode_InternFromString(EventNames[Kind]);
  return Names[Kind];
}

} // namespace

PyObject* TEventList::TagData(const TEvent& E) const {
  PyObject* const Items = PyList_New(static_cast<Py_ssize_t>(E.ItemCount));
  if (Items == nullptr) return nullptr;
  for (std::size_t I = 0; I < E.ItemCount; ++I) {
    const TItem& Item = FItems[E.FirstItem + I];
    // The item as the component's list holds it: name=value.
    PyObject* const B = PyBytes_FromStringAndSize(
        nullptr, static_cast<Py_ssize_t>(Item.Name.Length + 1 + Item.Value.Length));
    if (B == nullptr) {
      Py_DECREF(Items);
      return nullptr;
    }
    char* const Out = PyBytes_AS_STRING(B);
    std::memcpy(Out, Where(Item.Name), Item.Name.Length);
    Out[Item.Name.Length] = '=';
    std::memcpy(Out + Item.Name.Length + 1, Where(Item.Value), Item.Value.Length);
    PyList_SET_ITEM(Items, static_cast<Py_ssize_t>(I), B);
  }
  PyObject* const Name = Bytes(E.Data);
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
  PyObject* const List = PyList_New(static_cast<Py_ssize_t>(FEvents.size()));
  if (List == nullptr) return nullptr;
  // Neighbouring events share much: a block ends where the next begins, and a script body or
  // an untrimmed text is its block's own bytes. Equal values take the same (immutable)
  // object, which saves an allocation each.
  TReuse<std::int64_t> Ints;
  TReuse<const TPiece*> Pieces;
  for (std::size_t I = 0; I < FEvents.size(); ++I) {
    const TEvent& E = FEvents[I];
    PyObject* const Kind = KindName(E.Kind);
    PyObject* Data;
    if (E.Kind == ekTag) {
      Data = TagData(E);
    } else if (E.Kind == ekError) {
      Data = PyLong_FromLong(E.Error);
    } else {
      Data = Pieces.Find(&E.Data, [](const TPiece* A, const TPiece* B) {
        return A->Offset == B->Offset && A->Length == B->Length && A->Copied == B->Copied;
      });
      if (Data == nullptr) Data = Pieces.Keep(&E.Data, Bytes(E.Data));
    }
    PyObject* Pos = Ints.Find(E.Pos);
    if (Pos == nullptr) Pos = Ints.Keep(E.Pos, PyLong_FromLongLong(E.Pos));
    PyObject* End = Ints.Find(E.End);
    if (End == nullptr) End = Ints.Keep(E.End, PyLong_FromLongLong(E.End));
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
    if (E.Kind != ekTag) PyObject_GC_UnTrack(Event);
    PyList_SET_ITEM(List, static_cast<Py_ssize_t>(I), Event);
  }
  return List;
}

} // namespace zanpy
