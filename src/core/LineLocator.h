#pragma once

// Line and column of rising positions in the scanned text, by stepping forward over it with
// the line rule's break search (text/LineRule.h).

#include "../text/LineRule.h"
#include "../text/Namespace.h"

#include <bit>
#include <cstdint>
#include <string_view>

namespace zan::inline ZAN_RT_NS {

/// A line and a column, as TLineLocator works them out.
struct TLineColumn {
  std::int64_t Line = 1;   ///< 1-based
  std::int64_t Column = 1; ///< 1-based, in bytes
};

/// Line and column of positions that never decrease, found by stepping forward over the text
/// between one position and the next: the text is read once, however many positions are asked,
/// and a caller that holds only a window of the text (a stream) can use it. A line ends at LF,
/// CR LF or a lone CR; the line break belongs to the line it ends, and the position after a
/// final line break is column 1 of the line after it.
class TLineLocator {
public:
  /// Text holds the scanned text from position TextPos on; it has to cover the bytes from the
  /// position last asked or skipped to (1 at first) up to Pos - 1, and the byte at Pos when
  /// there is one. Pos is at least that last position.
  [[nodiscard]] TLineColumn Locate(std::int64_t Pos, std::string_view Text,
                                   std::int64_t TextPos = 1) noexcept {
    TLineColumn At;
    if (TryLocate(Pos, At)) return At;
    SkipTo(Pos, Text, TextPos);
    if (FPendingCr) {
      // A CR right before Pos: Pos is its LF (same line) or the first byte of the next line.
      const std::int64_t Offset = Pos - TextPos;
      const bool Lf = Offset >= 0 && static_cast<std::uint64_t>(Offset) < Text.size() &&
                      Text[static_cast<std::size_t>(Offset)] == '\n';
      if (!Lf) return {FLine + 1, 1};
    }
    return {FLine, Pos - FLineStart + 1};
  }

  /// The answer for Pos without a look at the text, when what was read so far tells it: Pos
  /// on the line of the last position asked, before the next line break seen. Pos is at least
  /// that last position.
  [[nodiscard]] bool TryLocate(std::int64_t Pos, TLineColumn& At) const noexcept {
    if (Pos > FClearEnd) return false;
    At = {FLine, Pos - FLineStart + 1};
    return true;
  }

  /// Steps over the text up to Pos - 1 without an answer: for a caller that drops that text.
  void SkipTo(std::int64_t Pos, std::string_view Text, std::int64_t TextPos = 1) noexcept {
    if (Pos <= FPos) return;
    if (Pos <= FClearEnd) {
      FPos = Pos; // no line break on the way
      return;
    }
    // The bytes up to FClearEnd hold no line break: the step starts there.
    const char* P = Text.data() + ((FClearEnd > FPos ? FClearEnd : FPos) - TextPos);
    const char* const End = Text.data() + (Pos - TextPos);
    const char* const TextEnd = Text.data() + Text.size();
    if (FPendingCr) {
      FPendingCr = false;
      ++FLine;
      if (*P == '\n') ++P; // CR LF: one line break
      FLineStart = TextPos + (P - Text.data());
    }
    FPos = Pos;
    // 32 bytes a step: a stretch without line breaks costs two loads. Past Pos the step goes
    // on to the next line break, or the end of Text, so that the positions asked before it
    // are answered by TryLocate. Loads stay inside Text.
    for (;;) {
      if (P >= TextEnd) {
        FClearEnd = TextPos + (TextEnd - Text.data());
        return;
      }
      const auto Count = static_cast<unsigned>(TextEnd - P >= 32 ? 32 : TextEnd - P);
      const std::uint32_t Found = simd::LineBreaksAt(P, Count);
      for (std::uint32_t M = Found; M != 0; M &= M - 1) {
        const char* const At = P + std::countr_zero(M);
        if (At >= End) {
          FClearEnd = TextPos + (At - Text.data());
          return;
        }
        if (*At == '\r') {
          if (At + 1 == End) {
            FPendingCr = true; // what follows decides between CR LF and a lone CR
            FClearEnd = 0;
            return;
          }
          if (At[1] == '\n') continue; // CR LF: the LF ends the line
        }
        ++FLine;
        FLineStart = TextPos + (At + 1 - Text.data());
      }
      P += Count;
    }
  }

private:
  std::int64_t FPos = 1;       // the bytes before this position have been stepped over
  std::int64_t FLine = 1;      // the line of FPos
  std::int64_t FLineStart = 1; // the position of that line's first byte
  // No line break from FPos up to this position (the byte at it may be one): positions up to
  // and including it are on FLine. 0 while a CR is pending.
  std::int64_t FClearEnd = 1;
  bool FPendingCr = false; // the byte at FPos - 1 is a CR whose line break is not counted
};

} // namespace zan::inline ZAN_RT_NS
