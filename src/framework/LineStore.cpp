#include "LineStore.h"

#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

namespace zan::inline ZAN_RT_NS {

namespace {

// Gaps smaller than this are never worth a compaction.
constexpr std::size_t MinGapToCompact = 4096;

bool Inside(const char* P, const char* Begin, std::size_t Size) noexcept {
  // std::less gives a total order also for pointers into different objects.
  const std::less<const char*> Less;
  return Begin != nullptr && !Less(P, Begin) && Less(P, Begin + Size);
}

} // namespace

void TLineStore::ReadRecord(std::uint64_t At, std::uint64_t& Offset,
                            std::uint64_t& Length) const noexcept {
  std::memcpy(&Offset, FBytes.Data() + At, sizeof Offset);
  std::memcpy(&Length, FBytes.Data() + At + sizeof Offset, sizeof Length);
}

std::uint64_t TLineStore::MakeEntry(std::uint64_t Offset, std::uint64_t Length) {
  if (Length < LongLine && Offset <= MaxPackedOffset) return Offset << LengthBits | Length;
  const std::uint64_t At = FBytes.Size();
  if (At > MaxPackedOffset) throw std::length_error("line store larger than 1 TiB");
  char Record[RecordSize];
  std::memcpy(Record, &Offset, sizeof Offset);
  std::memcpy(Record + sizeof Offset, &Length, sizeof Length);
  FBytes.Append(Record, RecordSize);
  return At << LengthBits | LongLine;
}

std::uint64_t TLineStore::BytesOf(std::uint64_t Entry) const noexcept {
  const std::uint64_t Length = Entry & LongLine;
  if (Length != LongLine) return Length;
  std::uint64_t Offset = 0, Full = 0;
  ReadRecord(Entry >> LengthBits, Offset, Full);
  return Full + RecordSize;
}

std::size_t TLineStore::PlaceBytes(std::string_view S) {
  const std::size_t At = FBytes.Size();
  if (S.empty()) return At;
  const bool FromHere = Inside(S.data(), FBytes.Data(), FBytes.Size());
  const std::size_t From = FromHere ? static_cast<std::size_t>(S.data() - FBytes.Data()) : 0;
  // Room for a record too, so that MakeEntry cannot fail after the bytes are placed.
  FBytes.GrowFor(S.size() + RecordSize);
  std::memcpy(FBytes.Data() + At, FromHere ? FBytes.Data() + From : S.data(), S.size());
  FBytes.SetSize(At + S.size());
  return At;
}

TLineStore TLineStore::Copy() const {
  TLineStore Result;
  Result.FBytes.Reserve(FLineBytes);
  Result.FEntries.Reserve(Count());
  for (const std::string_view L : *this) {
    Result.BeginLine();
    Result.AppendToLine(L);
    Result.EndLine();
  }
  return Result;
}

TLineStore TLineStore::Split(std::string_view Text) {
  TPodArray<char> Block;
  Block.Reserve(Text.size());
  Block.Append(Text.data(), Text.size());
  return SplitInPlace(std::move(Block));
}

TLineStore TLineStore::SplitInPlace(TPodArray<char> Bytes) {
  TLineStore Result;
  const char* const Block = Bytes.Data();
  const std::string_view Text(Block, Bytes.Size());
  // A guess of the line count that is rarely far too low; room never written costs nothing.
  Result.FEntries.Reserve(Text.size() / 32 + 8);
  // Long lines get their records after the split, when the block may grow.
  std::vector<std::size_t> LongLines;
  SplitTextLines(Text, [&](std::string_view Line) {
    const std::uint64_t Offset = static_cast<std::uint64_t>(Line.data() - Block);
    const std::uint64_t Length = Line.size();
    if (Length >= LongLine || Offset > MaxPackedOffset) [[unlikely]] {
      LongLines.push_back(Result.FEntries.Size());
      Result.FEntries.PushBack(Offset); // a placeholder of two slots, until the record is made
      Result.FEntries.PushBack(Length);
    } else {
      Result.FEntries.PushBack(Offset << LengthBits | Length);
    }
    Result.FLineBytes += Line.size();
  });
  Result.FBytes = std::move(Bytes);
  for (auto It = LongLines.rbegin(); It != LongLines.rend(); ++It) {
    const std::size_t I = *It; // last first, so that the earlier placeholders stay in place
    const std::uint64_t Offset = Result.FEntries[I], Length = Result.FEntries[I + 1];
    Result.FEntries.EraseAt(I + 1);
    Result.FEntries[I] = Result.MakeEntry(Offset, Length);
  }
  Result.FGapBytes = Result.FBytes.Size() - Result.FLineBytes - LongLines.size() * RecordSize;
  return Result;
}

void TLineStore::EndLine() {
  const std::size_t Length = FBytes.Size() - FOpenLine;
  std::uint64_t E = 0;
  try {
    FEntries.GrowFor(1);
    E = MakeEntry(FOpenLine, Length);
  } catch (...) {
    FBytes.SetSize(FOpenLine);
    throw;
  }
  FEntries.PushBack(E);
  FLineBytes += Length;
}

void TLineStore::Insert(std::size_t I, std::string_view S) {
  FEntries.GrowFor(1);
  const std::size_t Before = FBytes.Size();
  const std::size_t At = PlaceBytes(S);
  std::uint64_t E = 0;
  try {
    E = MakeEntry(At, S.size());
  } catch (...) {
    FBytes.SetSize(Before);
    throw;
  }
  FEntries.InsertAt(I, E);
  FLineBytes += S.size();
}

void TLineStore::Replace(std::size_t I, std::string_view S) {
  const std::uint64_t Old = FEntries[I];
  const std::uint64_t OldLength = Old & LongLine;
  if (OldLength != LongLine && S.size() <= OldLength) {
    // Fits where the old line was: overwrite it and leave the rest as a gap.
    const std::uint64_t Offset = Old >> LengthBits;
    if (!S.empty()) std::memmove(FBytes.Data() + Offset, S.data(), S.size());
    FEntries[I] = Offset << LengthBits | S.size();
    FLineBytes -= OldLength - S.size();
    FGapBytes += OldLength - S.size();
  } else {
    const std::size_t Before = FBytes.Size();
    const std::size_t At = PlaceBytes(S);
    std::uint64_t E = 0;
    try {
      E = MakeEntry(At, S.size());
    } catch (...) {
      FBytes.SetSize(Before);
      throw;
    }
    const std::uint64_t OldBytes = BytesOf(Old);
    FEntries[I] = E;
    FLineBytes = FLineBytes - (OldBytes - (OldLength == LongLine ? RecordSize : 0)) + S.size();
    FGapBytes += OldBytes;
  }
  CompactIfSparse();
}

void TLineStore::Erase(std::size_t I) {
  const std::uint64_t Old = FEntries[I];
  const std::uint64_t OldBytes = BytesOf(Old);
  FLineBytes -= OldBytes - ((Old & LongLine) == LongLine ? RecordSize : 0);
  FGapBytes += OldBytes;
  FEntries.EraseAt(I);
  if (FEntries.Size() == 0) {
    Clear();
    return;
  }
  CompactIfSparse();
}

void TLineStore::Clear() noexcept {
  FBytes.Clear();
  FEntries.Clear();
  FLineBytes = 0;
  FGapBytes = 0;
}

void TLineStore::CompactIfSparse() {
  if (FGapBytes < MinGapToCompact || FGapBytes < FBytes.Size() / 2) return;
  // Best effort: with no memory for the copy the store stays as it is, gaps and all.
  try {
    TLineStore Compact = Copy();
    FBytes.Swap(Compact.FBytes);
    // Keep the entries' room the list was given (its capacity).
    for (std::size_t I = 0; I < Count(); ++I) FEntries[I] = Compact.FEntries[I];
    FGapBytes = 0;
  } catch (const std::bad_alloc&) {}
}

void TLineStore::AppendText(std::string& Out) const {
  const std::size_t Start = Out.size();
  Out.resize(Start + TextLength());
  char* To = Out.data() + Start;
  const char* const Block = FBytes.Data();
  const std::size_t BlockSize = FBytes.Size();
  // Lines that follow each other in the block, each ended there by CR LF, are copied as one
  // run: a text whose lines all end in CR LF is copied whole.
  const char* Run = nullptr;
  std::size_t RunLength = 0;
  const auto Flush = [&] {
    if (RunLength != 0) std::memcpy(To, Run, RunLength);
    To += RunLength;
    RunLength = 0;
  };
  for (const std::string_view L : *this) {
    const auto Offset = static_cast<std::size_t>(L.data() - Block);
    const std::size_t End = Offset + L.size();
    const bool EndsInCrLf = End + 2 <= BlockSize && Block[End] == '\r' && Block[End + 1] == '\n';
    if (RunLength != 0 && Run + RunLength != Block + Offset) Flush();
    if (EndsInCrLf) {
      if (RunLength == 0) Run = Block + Offset;
      RunLength += L.size() + 2;
      continue;
    }
    Flush();
    if (!L.empty()) std::memcpy(To, L.data(), L.size());
    To += L.size();
    *To++ = '\r';
    *To++ = '\n';
  }
  Flush();
}

} // namespace zan::inline ZAN_RT_NS
