#pragma once

// The lines of a document being scanned, from the positions where its lines start, as the
// line-end adapter writes them while it converts a piece: a position is located without a
// look at the text. In the converted text every line break is CR LF, so a line starts right
// after each LF, and the break belongs to the line it ends.

#include "core/ScanErrors.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

namespace qzscan {

using zan::TLineColumn;

class TLineTable {
public:
  // For a new document. The memory stays, for the next one.
  void Reset() noexcept {
    FNext = FEnd = 0;
    FLine = 1;
    FLineStart = 1;
    FNextStart = NoStart;
  }

  // Room for Count more line starts, written at the pointer returned, then given to Added.
  [[nodiscard]] std::int64_t* Room(std::size_t Count) {
    // The starts passed are dropped once they are at least half of those kept, so that a
    // long open block costs no copy per piece.
    if (FNext > 0 && FNext >= FEnd - FNext) {
      std::memmove(FData.get(), FData.get() + FNext, (FEnd - FNext) * sizeof(std::int64_t));
      FEnd -= FNext;
      FNext = 0;
    }
    if (FCapacity - FEnd < Count) {
      const std::size_t Capacity = FEnd + Count > 2 * FCapacity ? FEnd + Count : 2 * FCapacity;
      auto Data = std::make_unique_for_overwrite<std::int64_t[]>(Capacity);
      if (FEnd > 0) std::memcpy(Data.get(), FData.get(), FEnd * sizeof(std::int64_t));
      FData = std::move(Data);
      FCapacity = Capacity;
    }
    return FData.get() + FEnd;
  }
  // The starts written at Room's pointer up to End, in increasing order after those before.
  void Added(const std::int64_t* End) noexcept {
    FEnd = static_cast<std::size_t>(End - FData.get());
    if (FNextStart == NoStart && FNext < FEnd) FNextStart = FData[FNext];
  }

  // Pos is at least the last position located or passed. Inline, for the format that asks it
  // for every event: on the line of the last position, the usual case, a comparison.
  [[nodiscard]] TLineColumn Locate(std::int64_t Pos) noexcept {
    Pass(Pos);
    return {FLine, Pos - FLineStart + 1};
  }
  // Goes over the line starts up to Pos: no position before it is asked later.
  void Pass(std::int64_t Pos) noexcept {
    if (Pos >= FNextStart) PassStarts(Pos);
  }

private:
  __attribute__((noinline)) void PassStarts(std::int64_t Pos) noexcept {
    while (FNext < FEnd && FData[FNext] <= Pos) {
      ++FLine;
      FLineStart = FData[FNext++];
    }
    FNextStart = FNext < FEnd ? FData[FNext] : NoStart;
  }

  static constexpr std::int64_t NoStart = std::numeric_limits<std::int64_t>::max();

  std::unique_ptr<std::int64_t[]> FData; // line starts; those before FNext are passed
  std::size_t FCapacity = 0, FNext = 0, FEnd = 0;
  std::int64_t FLine = 1;            // the line of the last position located
  std::int64_t FLineStart = 1;       // its first position
  std::int64_t FNextStart = NoStart; // FData[FNext], or NoStart
};

} // namespace qzscan
