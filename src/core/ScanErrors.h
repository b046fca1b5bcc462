#pragma once

// The scanner's error numbers, their words, and the line and column of a position. A tool that
// reports errors includes this header alone, not the scanner.

#include "Namespace.h"

#include <cstdint>
#include <cstring>
#include <string_view>

// The locator steps over sixteen bytes at a time where SSE2 is there; the scalar build
// (ZAN_SIMD=scalar) keeps the plain search.
#if defined(__SSE2__) && !defined(ZAN_SIMD_SCALAR)
#define ZAN_LINE_LOCATOR_SSE2 1
#include <emmintrin.h>
#endif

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
#if ZAN_LINE_LOCATOR_SSE2
    // 32 bytes a step: a stretch without line breaks costs two loads. Past Pos the step goes
    // on to the next line break, or the end of Text, so that the positions asked before it
    // are answered by TryLocate. Loads stay inside Text.
    const auto BreaksIn = [](__m128i V) {
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
          _mm_cmpeq_epi8(V, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(V, _mm_set1_epi8('\r')))));
    };
    for (;;) {
      if (P >= TextEnd) {
        FClearEnd = TextPos + (TextEnd - Text.data());
        return;
      }
      unsigned Count = 32, Found;
      if (TextEnd - P >= 32) {
        Found = BreaksIn(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P))) |
                BreaksIn(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 16))) << 16;
      } else {
        Count = static_cast<unsigned>(TextEnd - P);
        alignas(16) char Tail[32] = {};
        std::memcpy(Tail, P, Count);
        Found = (BreaksIn(_mm_load_si128(reinterpret_cast<const __m128i*>(Tail))) |
                 BreaksIn(_mm_load_si128(reinterpret_cast<const __m128i*>(Tail + 16))) << 16) &
                ((1u << Count) - 1);
      }
      for (unsigned M = Found; M != 0; M &= M - 1) {
        const char* const At = P + __builtin_ctz(M);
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
#else
    // The search looks a little past Pos, for TryLocate; an LF found is kept while it lies
    // ahead, and none found up to Limit is not looked for again.
    const char* const Limit = TextEnd - End > 256 ? End + 256 : TextEnd;
    const char* Lf =
        static_cast<const char*>(std::memchr(P, '\n', static_cast<std::size_t>(Limit - P)));
    for (;;) {
      // The next CR or LF; bytes between them are columns of the current line.
      if (Lf != nullptr && Lf < P)
        Lf = static_cast<const char*>(std::memchr(P, '\n', static_cast<std::size_t>(Limit - P)));
      const char* Cr = static_cast<const char*>(
          std::memchr(P, '\r', static_cast<std::size_t>((Lf ? Lf : Limit) - P)));
      const char* const Break = Cr != nullptr ? Cr : Lf;
      if (Break == nullptr || Break >= End) {
        FClearEnd = TextPos + ((Break != nullptr ? Break : Limit) - Text.data());
        return;
      }
      if (Cr != nullptr) {
        if (Cr + 1 == End) {
          FPendingCr = true; // what follows decides between CR LF and a lone CR
          FClearEnd = 0;
          return;
        }
        P = Cr[1] == '\n' ? Cr + 2 : Cr + 1;
      } else {
        P = Lf + 1;
      }
      ++FLine;
      FLineStart = TextPos + (P - Text.data());
    }
#endif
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
