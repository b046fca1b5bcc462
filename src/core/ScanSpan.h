#pragma once

// Where a piece of an event came from in the scanned text.

#include "../text/Namespace.h"

#include <cstdint>

namespace zan::inline ZAN_RT_NS {

/// Positions are 1-based byte positions in the scanned text (position p is the byte Text[p - 1])
/// and End is exclusive: the piece is Text.substr(Pos - 1, End - Pos), empty when End == Pos.
/// 64-bit, so that a stream's positions go past 2 GiB; the whole-text scan's stay below it.
struct TSpan {
  std::int64_t Pos = 0; ///< The first position of the piece.
  std::int64_t End = 0; ///< The position after its last byte.

  /// The piece's length in bytes.
  [[nodiscard]] constexpr std::int64_t Length() const noexcept { return End - Pos; }
  friend constexpr bool operator==(const TSpan&, const TSpan&) = default;
};

} // namespace zan::inline ZAN_RT_NS
