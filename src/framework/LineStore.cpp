#include "LineStore.h"

#include "../text/LineRule.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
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

TLineStore TLineStore::CopyGeneral() const {
  TLineStore Result;
  Result.FJoined = false;
  Result.FBytes.Reserve(FLineBytes);
  Result.FEntries.Reserve(Count());
  for (const std::string_view L : *this) {
    const std::size_t At = Result.PlaceBytes(L);
    Result.FEntries.PushBack(Result.MakeEntry(At, L.size()));
    Result.FLineBytes += L.size();
  }
  return Result;
}

TLineStore TLineStore::Copy() const {
  if (TextLength() >= MaxJoinedBytes) return CopyGeneral();
  TLineStore Result;
  Result.FBytes.Reserve(TextLength());
  Result.FEnds.Reserve(Count());
  if (FJoined) {
    Result.FBytes.Append(FBytes.Data(), FBytes.Size());
    Result.FEnds.Append(FEnds.Data(), FEnds.Size());
  } else {
    char* const Block = Result.FBytes.Data();
    std::uint32_t* const Ends = Result.FEnds.Data();
    std::size_t At = 0, I = 0;
    for (const std::string_view L : *this) {
      if (!L.empty()) std::memcpy(Block + At, L.data(), L.size());
      At += L.size();
      Block[At++] = '\r';
      Block[At++] = '\n';
      Ends[I++] = static_cast<std::uint32_t>(At);
    }
    Result.FBytes.SetSize(At);
    Result.FEnds.SetSize(I);
  }
  Result.FLineBytes = FLineBytes;
  return Result;
}

void TLineStore::AppendJoinedLines(std::string_view Text) {
  const std::size_t OldBytes = FBytes.Size(), OldCount = FEnds.Size();
  simd::TSplitState S{Text.data(),
                      Text.size(),
                      FBytes.Data(),
                      FBytes.Data() + OldBytes,
                      FBytes.Data() + FBytes.Capacity(),
                      FEnds.Data(),
                      OldCount,
                      FEnds.Capacity(),
                      0,
                      0};
  // Room for Need more bytes from Out + I on and for Lines more line ends.
  const auto Room = [&](std::size_t Need, std::size_t Lines) {
    if (static_cast<std::size_t>(S.Limit - (S.Out + S.I)) < Need) {
      const auto Shift = static_cast<std::size_t>(S.Out - S.Base);
      FBytes.SetSize(Shift + S.I);
      FBytes.GrowFor(Need);
      S.Base = FBytes.Data();
      S.Out = S.Base + Shift;
      S.Limit = S.Base + FBytes.Capacity();
    }
    if (S.EndsCapacity - S.Count < Lines) {
      FEnds.SetSize(S.Count);
      FEnds.GrowFor(Lines);
      S.Ends = FEnds.Data();
      S.EndsCapacity = FEnds.Capacity();
    }
  };
  const char* const P = S.P;
  const std::size_t N = S.N;
  while (S.I + 128 <= N) {
    Room(simd::SplitBlockRoom, simd::SplitBlockLines);
    if (!simd::SplitLineBlocks(S)) break;
  }
  // The rest a byte at a time (all of it where there is no block kernel): a CR that begins a
  // CR LF is copied, the LF then ends the line. Room for the rest as it is and a last CR LF,
  // and at each line end for the byte it may gain.
  Room(N - S.I + 2, 1);
  for (; S.I < N; ++S.I) {
    const std::size_t I = S.I;
    const char C = P[I];
    if (C != '\r' && C != '\n') {
      S.Out[I] = C;
      continue;
    }
    if (C == '\r' && I + 1 < N && P[I + 1] == '\n') {
      S.Out[I] = '\r';
      continue;
    }
    Room(N - I + 3, 2);
    if (C == '\r') {
      S.Out[I] = '\r';
      S.Out[I + 1] = '\n';
      ++S.Out;
    } else {
      if (I == 0 || P[I - 1] != '\r') {
        S.Out[I] = '\r';
        ++S.Out;
      }
      S.Out[I] = '\n';
    }
    S.Ends[S.Count++] = static_cast<std::uint32_t>(S.Out + I + 1 - S.Base);
  }
  char* Out = S.Out;
  std::uint32_t* const Ends = S.Ends;
  std::size_t Count = S.Count;
  Out += N; // now the end of what was written
  const std::size_t LastEnd = Count == OldCount ? OldBytes : Ends[Count - 1];
  if (static_cast<std::size_t>(Out - S.Base) != LastEnd) {
    // A last line without a line end gets its CR LF.
    Out[0] = '\r';
    Out[1] = '\n';
    Out += 2;
    Ends[Count++] = static_cast<std::uint32_t>(Out - S.Base);
  }
  const auto NewBytes = static_cast<std::size_t>(Out - S.Base);
  FBytes.SetSize(NewBytes);
  FEnds.SetSize(Count);
  FLineBytes += NewBytes - OldBytes - 2 * (Count - OldCount);
}

TLineStore TLineStore::Split(std::string_view Text) {
  TLineStore Result;
  // At most twice the text, when every byte is a lone line end: below the joined limit.
  // Room for the text and a few line ends to grow; a text of long lines ended by LF rarely
  // needs more, and room never written costs nothing.
  Result.FBytes.Reserve(Text.size() + Text.size() / 16 + 32);
  Result.FEnds.Reserve(Text.size() / 32 + 8);
  if (Text.size() < MaxJoinedBytes / 2 - 16) {
    Result.AppendJoinedLines(Text);
    return Result;
  }
  TPodArray<char> Block;
  Block.Reserve(Text.size());
  Block.Append(Text.data(), Text.size());
  return SplitGeneral(std::move(Block));
}

TLineStore TLineStore::SplitInPlace(TPodArray<char> Bytes) {
  const std::size_t N = Bytes.Size();
  // At most twice the text, when every byte is a lone line end: below the joined limit.
  if (N >= MaxJoinedBytes / 2 - 16) return SplitGeneral(std::move(Bytes));
  // Joined in place, without a second block: first the line ends are found (each entry
  // holds where its line end stands in the text for now), then the lines move up from the
  // last, each by the number of lone LF or CR before it, and every line end becomes CR LF.
  TLineStore Result;
  Result.FEnds.Reserve(N / 32 + 8);
  const char* P = Bytes.Data();
  const std::string_view Text(P, N);
  const auto IsCrLf = [&](std::size_t At) {
    return P[At] == '\r' && At + 1 < N && P[At + 1] == '\n';
  };
  std::size_t Start = 0, Lone = 0;
  while (Start < N) {
    const std::size_t End = simd::FindLineBreak(Text, Start);
    if (End == N) break;
    Result.FEnds.PushBack(static_cast<std::uint32_t>(End));
    const bool CrLf = IsCrLf(End);
    Lone += CrLf ? 0 : 1;
    Start = End + (CrLf ? 2 : 1);
  }
  const bool Open = Start < N; // a last line without a line end
  const std::size_t Count = Result.FEnds.Size();
  const std::size_t Final = N + Lone + (Open ? 2 : 0);
  Bytes.Reserve(Final);
  if (Open) Result.FEnds.PushBack(static_cast<std::uint32_t>(Final));
  char* const B = Bytes.Data();
  P = B;
  std::uint32_t* const Ends = Result.FEnds.Data();
  if (Open) {
    if (Lone != 0) std::memmove(B + Start + Lone, B + Start, N - Start);
    B[Final - 2] = '\r';
    B[Final - 1] = '\n';
  }
  // The bytes left of the line in hand are still where the first pass found them.
  std::size_t Shift = Lone;
  for (std::size_t I = Count; I-- > 0;) {
    const std::size_t End = Ends[I];
    if (!IsCrLf(End)) --Shift;
    const std::size_t LineStart =
        I == 0 ? 0 : Ends[I - 1] + (IsCrLf(Ends[I - 1]) ? std::size_t{2} : std::size_t{1});
    if (Shift != 0) std::memmove(B + LineStart + Shift, B + LineStart, End - LineStart);
    B[End + Shift] = '\r';
    B[End + Shift + 1] = '\n';
    Ends[I] = static_cast<std::uint32_t>(End + Shift + 2);
  }
  Bytes.SetSize(Final);
  Result.FLineBytes = Final - 2 * Result.FEnds.Size();
  Result.FBytes = std::move(Bytes);
  return Result;
}

TLineStore TLineStore::SplitGeneral(TPodArray<char> Bytes) {
  TLineStore Result;
  Result.FJoined = false;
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

void TLineStore::LeaveJoined(std::string_view& S) {
  const bool Here = Inside(S.data(), FBytes.Data(), FBytes.Size());
  const std::size_t From = Here ? static_cast<std::size_t>(S.data() - FBytes.Data()) : 0;
  const std::size_t N = FEnds.Size();
  // All that may fail comes first: the entries, and room for the records of long lines.
  std::size_t Records = 0;
  for (std::size_t I = 0; I < N; ++I)
    if (Line(I).size() >= LongLine) ++Records;
  TPodArray<std::uint64_t> Entries;
  Entries.Reserve(std::max(FEnds.Capacity(), FEntries.Capacity()));
  if (Records != 0) FBytes.Reserve(FBytes.Size() + Records * RecordSize);
  for (std::size_t I = 0; I < N; ++I) {
    const std::string_view L = Line(I);
    Entries.PushBack(MakeEntry(static_cast<std::uint64_t>(L.data() - FBytes.Data()), L.size()));
  }
  FEntries = std::move(Entries);
  FEnds = TPodArray<std::uint32_t>();
  FJoined = false;
  FGapBytes = 2 * N;
  if (Here) S = std::string_view(FBytes.Data() + From, S.size());
}

void TLineStore::Insert(std::size_t I, std::string_view S) {
  if (FJoined && I == FEnds.Size()) {
    if (FBytes.Size() + S.size() + 2 <= MaxJoinedBytes) {
      FEnds.GrowFor(1);
      // PlaceBytes leaves room for the CR LF.
      if (S.empty()) FBytes.GrowFor(2);
      const std::size_t At = PlaceBytes(S);
      char* const End = FBytes.Data() + At + S.size();
      End[0] = '\r';
      End[1] = '\n';
      FBytes.SetSize(At + S.size() + 2);
      FEnds.PushBack(static_cast<std::uint32_t>(FBytes.Size()));
      FLineBytes += S.size();
      return;
    }
  }
  if (FJoined) LeaveJoined(S);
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
  if (FJoined) LeaveJoined(S);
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
  if (FJoined && I + 1 == FEnds.Size()) {
    // The last line: the joined text just gets shorter.
    FLineBytes -= Line(I).size();
    FEnds.SetSize(I);
    FBytes.SetSize(I == 0 ? 0 : FEnds[I - 1]);
    return;
  }
  if (FJoined) {
    std::string_view None;
    LeaveJoined(None);
  }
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

TPodArray<char> TLineStore::TakeBlock(bool KeepLines) {
  if (!KeepLines) {
    TPodArray<char> Block = std::move(FBytes);
    Clear();
    return Block;
  }
  TLineStore Kept = Copy();
  // The room the list was given.
  if (Kept.FJoined)
    Kept.FEnds.Reserve(LineCapacity());
  else
    Kept.FEntries.Reserve(LineCapacity());
  TPodArray<char> Block = std::move(FBytes);
  *this = std::move(Kept);
  return Block;
}

void TLineStore::CompactIfSparse() {
  if (FGapBytes < MinGapToCompact || FGapBytes < FBytes.Size() / 2) return;
  // Best effort: with no memory for the copy the store stays as it is, gaps and all.
  try {
    TLineStore Compact = CopyGeneral();
    FBytes.Swap(Compact.FBytes);
    // Keep the entries' room the list was given (its capacity).
    for (std::size_t I = 0; I < Count(); ++I) FEntries[I] = Compact.FEntries[I];
    FGapBytes = 0;
  } catch (const std::bad_alloc&) {}
}

void TLineStore::AppendText(std::string& Out) const {
  if (FJoined) {
    if (FBytes.Size() != 0) Out.append(FBytes.Data(), FBytes.Size());
    return;
  }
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
