#pragma once

// The character classes of every layer: sets of byte values as 256-bit maps, the sets the
// scan, the line rule and the JSON encoder stop at, and one 256-entry table of class bits for
// the tests made a character at a time. The block searches derive their comparisons from the
// same sets (Block.h), so a set is written once.

#include "Namespace.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace zan::inline ZAN_RT_NS {

// A set of byte values as a 256-bit map: bit n stands for character code n.
class TCharSet {
public:
  constexpr TCharSet() = default;
  constexpr TCharSet(std::initializer_list<unsigned char> Members) {
    for (unsigned char C : Members) Add(C);
  }
  // The codes From to To, both included.
  [[nodiscard]] static constexpr TCharSet Range(unsigned char From, unsigned char To) {
    TCharSet S;
    for (int C = From; C <= To; ++C) S.Add(static_cast<unsigned char>(C));
    return S;
  }
  [[nodiscard]] constexpr bool Contains(unsigned char C) const noexcept {
    return (FBits[C >> 6] >> (C & 63)) & 1u;
  }
  [[nodiscard]] constexpr int Count() const noexcept {
    return std::popcount(FBits[0]) + std::popcount(FBits[1]) + std::popcount(FBits[2]) +
           std::popcount(FBits[3]);
  }
  friend constexpr TCharSet operator|(TCharSet A, const TCharSet& B) noexcept {
    for (std::size_t I = 0; I < 4; ++I) A.FBits[I] |= B.FBits[I];
    return A;
  }
  // The members of A that are not in B.
  friend constexpr TCharSet operator-(TCharSet A, const TCharSet& B) noexcept {
    for (std::size_t I = 0; I < 4; ++I) A.FBits[I] &= ~B.FBits[I];
    return A;
  }
  friend constexpr bool operator==(const TCharSet& A, const TCharSet& B) noexcept {
    return A.FBits[0] == B.FBits[0] && A.FBits[1] == B.FBits[1] && A.FBits[2] == B.FBits[2] &&
           A.FBits[3] == B.FBits[3];
  }

private:
  constexpr void Add(unsigned char C) noexcept { FBits[C >> 6] |= std::uint64_t{1} << (C & 63); }
  std::array<std::uint64_t, 4> FBits{};
};

inline constexpr unsigned char chTab = 9, chLF = 10, chCR = 13, chSpace = 32;

// The empty set: a ScanUntil with it runs to the end of the text.
inline constexpr TCharSet NoStopChars{};
// Skipped by SkipBlanks; also the white space that normalizing collapses.
inline constexpr TCharSet BlankChars{chTab, chLF, chCR, chSpace};
// The blanks other than the space: each one makes normalizing rewrite a token.
inline constexpr TCharSet LineBlankChars = BlankChars - TCharSet{chSpace};
// Codes 0 to 32: trimmed from both ends of a text run.
inline constexpr TCharSet TrimmedChars = TCharSet::Range(0, chSpace);
// End an attribute name.
inline constexpr TCharSet NameStopChars = BlankChars | TCharSet{'=', '>'};
// End an unquoted attribute value, and the name of a start or end tag.
inline constexpr TCharSet ValueStopChars = BlankChars | TCharSet{'>'};
inline constexpr const TCharSet& TagNameStopChars = ValueStopChars;
// End the content of a declaration, which may span lines and hold blanks.
inline constexpr TCharSet DeclStopChars{'>'};
// End a line: CR LF, LF or a lone CR (LineRule.h).
inline constexpr TCharSet LineBreakChars{chCR, chLF};
// End the bytes a line keeps as they stand, when a NUL ends the text.
inline constexpr TCharSet LineEndOrNulChars = LineBreakChars | TCharSet{0};
// Written as an escape inside a JSON string: the control characters, '"' and '\\'.
inline constexpr TCharSet JsonEscapedChars = TCharSet::Range(0, 31) | TCharSet{'"', '\\'};
// The bytes that are not ASCII.
inline constexpr TCharSet NonAsciiChars = TCharSet::Range(128, 255);
// The bytes a JSON encoder does not copy as they stand.
inline constexpr TCharSet JsonSpecialChars = JsonEscapedChars | NonAsciiChars;

// Written as an escape in qzscan's text format: the control characters, '"', '\\' and DEL.
inline constexpr TCharSet TextEscapedChars = TCharSet::Range(0, 31) | TCharSet{'"', '\\', 127};
// The bytes the text format does not copy as they stand: those escaped and those from 128 on,
// which the reading decides (a UTF-8 sequence, a Latin-1 character or an escape).
inline constexpr TCharSet TextSpecialChars = TextEscapedChars | NonAsciiChars;

// Class bits of the per-character table.
enum TCharClass : std::uint8_t {
  ccBlank = 1 << 0,       // BlankChars
  ccTrimmed = 1 << 1,     // TrimmedChars
  ccJsonEscaped = 1 << 2, // JsonEscapedChars
};

constexpr std::array<std::uint8_t, 256> MakeCharClassTable() {
  std::array<std::uint8_t, 256> Table{};
  for (int C = 0; C < 256; ++C) {
    const auto Code = static_cast<unsigned char>(C);
    std::uint8_t Bits = 0;
    if (BlankChars.Contains(Code)) Bits |= ccBlank;
    if (TrimmedChars.Contains(Code)) Bits |= ccTrimmed;
    if (JsonEscapedChars.Contains(Code)) Bits |= ccJsonEscaped;
    Table[Code] = Bits;
  }
  return Table;
}

inline constexpr std::array<std::uint8_t, 256> CharClassTable = MakeCharClassTable();

// The one way the table is indexed: by the byte value, never by a signed char.
[[nodiscard]] constexpr bool IsInClass(char C, TCharClass Class) noexcept {
  return (CharClassTable[static_cast<unsigned char>(C)] & Class) != 0;
}

// The blanks as bits of one word (all of them are codes below 64), for IsBlank.
inline constexpr std::uint64_t BlankBits = [] {
  std::uint64_t Bits = 0;
  for (unsigned C = 0; C < 64; ++C)
    if (BlankChars.Contains(static_cast<unsigned char>(C))) Bits |= std::uint64_t{1} << C;
  return Bits;
}();

// Whether C is a member of BlankChars: a comparison and a bit test, no memory read.
[[nodiscard]] constexpr bool IsBlank(char C) noexcept {
  const auto U = static_cast<unsigned char>(C);
  return U <= chSpace && ((BlankBits >> U) & 1u) != 0;
}

} // namespace zan::inline ZAN_RT_NS
