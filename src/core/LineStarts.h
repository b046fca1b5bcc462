#pragma once

// The lines of a document being scanned, from the positions where its lines start, as the
// line rule's conversion records them (text/LineRule.h): a position is located without a
// look at the text. In the converted text every line break is CR LF, so a line starts right
// after each LF, and the break belongs to the line it ends.
//
// Each start is kept as its distance from the one before, in 16 bits: a block of line breaks
// held whole (a start every other byte) costs as much again as its text, where 64-bit starts
// would cost four times it. Two starts are at least a CR LF apart, so a distance is never 0:
// a 0 says that the distance follows in three more words, low bits first.

#include "../text/Namespace.h"
#include "LineLocator.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

namespace zan::inline ZAN_RT_NS {

/// Line starts, kept compactly, and the line and column of rising positions from them.
class TLineStarts {
public:
  /// For a new document. The memory stays, for the next one.
  void Reset() noexcept {
    FNext = FAfter = FEnd = 0;
    FLastAdded = 1;
    FLine = 1;
    FLineStart = 1;
    FNextStart = NoStart;
  }

  /// Room for Count more line starts, written at the pointer returned, then given to Added.
  [[nodiscard]] std::int64_t* Room(std::size_t Count) {
    if (FScratchSize < Count) {
      FScratch = std::make_unique_for_overwrite<std::int64_t[]>(Count);
      FScratchSize = Count;
    }
    return FScratch.get();
  }
  /// The starts written at the pointer Room returned, up to End, in increasing order.
  void Added(const std::int64_t* End) {
    const std::int64_t* const Begin = FScratch.get();
    const auto Count = static_cast<std::size_t>(End - Begin);
    if (Count == 0) return;
    Reserve(4 * Count);
    std::uint16_t* Out = FData.get() + FEnd;
    for (const std::int64_t* S = Begin; S < End; ++S) {
      const auto Distance = static_cast<std::uint64_t>(*S - FLastAdded);
      FLastAdded = *S;
      if (Distance < 0x10000) [[likely]] {
        *Out++ = static_cast<std::uint16_t>(Distance);
      } else {
        Out[0] = 0;
        Out[1] = static_cast<std::uint16_t>(Distance);
        Out[2] = static_cast<std::uint16_t>(Distance >> 16);
        Out[3] = static_cast<std::uint16_t>(Distance >> 32);
        Out += 4;
      }
    }
    FEnd = static_cast<std::size_t>(Out - FData.get());
    if (FNextStart == NoStart) FNextStart = FLineStart + Decode(FAfter);
  }

  /// Pos is at least the last position located or passed. Inline, for the format that asks it
  /// for every event: on the line of the last position, the usual case, a comparison.
  [[nodiscard]] TLineColumn Locate(std::int64_t Pos) noexcept {
    Pass(Pos);
    return {FLine, Pos - FLineStart + 1};
  }
  /// Goes over the line starts up to Pos: no position before it is asked later.
  void Pass(std::int64_t Pos) noexcept {
    if (Pos >= FNextStart) PassStarts(Pos);
  }

private:
  __attribute__((noinline)) void PassStarts(std::int64_t Pos) noexcept {
    do {
      ++FLine;
      FLineStart = FNextStart;
      FNext = FAfter;
      FNextStart = FAfter < FEnd ? FLineStart + Decode(FAfter) : NoStart;
    } while (FNextStart <= Pos);
  }

  // The distance in the words at I, which moves past them.
  [[nodiscard]] std::int64_t Decode(std::size_t& I) const noexcept {
    const std::uint16_t* const P = FData.get() + I;
    if (P[0] != 0) [[likely]] {
      I += 1;
      return P[0];
    }
    I += 4;
    return static_cast<std::int64_t>(P[1] | std::uint64_t{P[2]} << 16 | std::uint64_t{P[3]} << 32);
  }

  // Room for Words more words. The words passed are dropped once they are at least half of
  // those kept, so that a long open block costs no copy per piece.
  void Reserve(std::size_t Words) {
    if (FNext > 0 && FNext >= FEnd - FNext) {
      std::memmove(FData.get(), FData.get() + FNext, (FEnd - FNext) * sizeof(std::uint16_t));
      FEnd -= FNext;
      FAfter -= FNext;
      FNext = 0;
    }
    if (FCapacity - FEnd < Words) {
      const std::size_t Capacity = FEnd + Words > 2 * FCapacity ? FEnd + Words : 2 * FCapacity;
      auto Data = std::make_unique_for_overwrite<std::uint16_t[]>(Capacity);
      if (FEnd > 0) std::memcpy(Data.get(), FData.get(), FEnd * sizeof(std::uint16_t));
      FData = std::move(Data);
      FCapacity = Capacity;
    }
  }

  static constexpr std::int64_t NoStart = std::numeric_limits<std::int64_t>::max();

  // The distances of the starts; the one of FNextStart is at FNext, the next at FAfter.
  std::unique_ptr<std::uint16_t[]> FData;
  std::size_t FCapacity = 0, FNext = 0, FAfter = 0, FEnd = 0;
  std::int64_t FLastAdded = 1;              // the last start added, or 1
  std::unique_ptr<std::int64_t[]> FScratch; // where the adapter writes a piece's starts
  std::size_t FScratchSize = 0;
  std::int64_t FLine = 1;            // the line of the last position located
  std::int64_t FLineStart = 1;       // its first position
  std::int64_t FNextStart = NoStart; // the first start after FLineStart, or NoStart
};

} // namespace zan::inline ZAN_RT_NS
