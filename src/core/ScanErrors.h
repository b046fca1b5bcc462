#pragma once

// The scanner's error numbers, their words, and the line and column of a position. A tool that
// reports errors includes this header alone, not the scanner.

#include "Namespace.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace zan::inline ZAN_RT_NS {

/// Error numbers reported through OnError. There is no number 3.
enum TScanError : std::int32_t {
  seEndInsideTag = 1,      ///< the text ended inside a tag or declaration
  seCommentNotClosed = 2,  ///< a comment has no closing "--"
  seLessThanInsideTag = 4, ///< '<' inside a tag or declaration
  seGreaterThanInText = 5, ///< '>' in a text run
  seScriptNotClosed = 6,   ///< a script element without "</SCRIPT>"
};

/// The words for an error number, or "unknown error".
[[nodiscard]] constexpr std::string_view ScanErrorText(std::int32_t Error) noexcept {
  switch (Error) {
  case seEndInsideTag: return "text ended inside a tag";
  case seCommentNotClosed: return "comment not closed";
  case seLessThanInsideTag: return "'<' inside a tag";
  case seGreaterThanInText: return "'>' in text";
  case seScriptNotClosed: return "script element not closed";
  default: return "unknown error";
  }
}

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

  /// Steps over the text up to Pos - 1 without an answer: for a caller that drops that text.
  void SkipTo(std::int64_t Pos, std::string_view Text, std::int64_t TextPos = 1) noexcept {
    if (Pos <= FPos) return;
    const char* P = Text.data() + (FPos - TextPos);
    const char* const End = Text.data() + (Pos - TextPos);
    if (FPendingCr) {
      FPendingCr = false;
      ++FLine;
      if (*P == '\n') ++P; // CR LF: one line break
      FLineStart = TextPos + (P - Text.data());
    }
    while (P < End) {
      // The next CR or LF; bytes between them are columns of the current line.
      const char* Lf =
          static_cast<const char*>(std::memchr(P, '\n', static_cast<std::size_t>(End - P)));
      const char* Cr = static_cast<const char*>(
          std::memchr(P, '\r', static_cast<std::size_t>((Lf ? Lf : End) - P)));
      if (Cr != nullptr) {
        if (Cr + 1 == End) {
          FPendingCr = true; // what follows decides between CR LF and a lone CR
          break;
        }
        ++FLine;
        P = Cr[1] == '\n' ? Cr + 2 : Cr + 1;
      } else if (Lf != nullptr) {
        ++FLine;
        P = Lf + 1;
      } else {
        break;
      }
      FLineStart = TextPos + (P - Text.data());
    }
    FPos = Pos;
  }

private:
  std::int64_t FPos = 1;       // the bytes before this position have been stepped over
  std::int64_t FLine = 1;      // the line of FPos
  std::int64_t FLineStart = 1; // the position of that line's first byte
  bool FPendingCr = false;     // the byte at FPos - 1 is a CR whose line break is not counted
};

} // namespace zan::inline ZAN_RT_NS
