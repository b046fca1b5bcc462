// Read once more for the AVX2 stamp of the core (WideScan.h): a guard, not #pragma once.
#ifndef ZAN_CORE_BYTE_SEARCH_H
#define ZAN_CORE_BYTE_SEARCH_H

// The searches of the scan, in two forms: the reference form, a plain loop that reads like
// the algorithm, and the fast form, a block at a time (SimdSearch.h) and over memchr. The
// scanner takes one of them as a template argument; both give the same answers on every text (the
// tests and fuzzers check this).

#include "../text/CharClasses.h"
#include "../text/Namespace.h"
#include "SimdSearch.h"
#include "WideScan.h"

#include <cstddef>
#include <cstring>
#include <string_view>

namespace ZAN_CORE_NS {

inline constexpr std::size_t NotFound = std::string_view::npos;

[[nodiscard]] constexpr char AsciiUpper(char C) noexcept {
  return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C;
}

// True when Text begins with Upper (given in capitals), ASCII letters compared without case.
[[nodiscard]] constexpr bool StartsWithNoCase(std::string_view Text, std::string_view Upper) {
  if (Text.size() < Upper.size()) return false;
  for (std::size_t I = 0; I < Upper.size(); ++I)
    if (AsciiUpper(Text[I]) != Upper[I]) return false;
  return true;
}

struct TReferenceSearch {
  static constexpr bool IsFast = false;
  // Index of the first C in Text at or after From, or NotFound.
  static std::size_t Find(std::string_view Text, char C, std::size_t From) noexcept {
    for (std::size_t I = From; I < Text.size(); ++I)
      if (Text[I] == C) return I;
    return NotFound;
  }
  // Index of the first C in Token, a part of a text that ends at TextEnd.
  static std::size_t FindWithin(std::string_view Token, char C, const char* /*TextEnd*/) noexcept {
    return Find(Token, C, 0);
  }
  // Index of the first member of Set at or after From.
  template <const TCharSet& Set>
  static std::size_t FindInSet(std::string_view Text, std::size_t From) noexcept {
    for (std::size_t I = From; I < Text.size(); ++I)
      if (Set.Contains(static_cast<unsigned char>(Text[I]))) return I;
    return NotFound;
  }
  // Index of the first byte at or after From that is not a member of Set, or Text.size().
  template <const TCharSet& Set>
  static std::size_t SkipSet(std::string_view Text, std::size_t From) noexcept {
    std::size_t I = From;
    while (I < Text.size() && Set.Contains(static_cast<unsigned char>(Text[I]))) ++I;
    return I;
  }
  // Index of the first A or B at or after From.
  static std::size_t FindEither(std::string_view Text, char A, char B, std::size_t From) noexcept {
    for (std::size_t I = From; I < Text.size(); ++I)
      if (Text[I] == A || Text[I] == B) return I;
    return NotFound;
  }
  // Index of the first "--" at or after From.
  static std::size_t FindDashes(std::string_view Text, std::size_t From) noexcept {
    for (std::size_t I = From; I + 1 < Text.size(); ++I)
      if (Text[I] == '-' && Text[I + 1] == '-') return I;
    return NotFound;
  }
  // Index of the first "</SCRIPT>" in any case at or after From.
  static std::size_t FindScriptEnd(std::string_view Text, std::size_t From) noexcept {
    for (std::size_t I = From; I < Text.size(); ++I)
      if (StartsWithNoCase(Text.substr(I), "</SCRIPT>")) return I;
    return NotFound;
  }
  // What post-processing would change in Token, which lies in a text ending at TextEnd.
  static TTokenTraits Classify(std::string_view Token, const char* /*TextEnd*/) noexcept {
    TTokenTraits T;
    bool PreviousBlank = true; // white space at the start is dropped
    for (char C : Token) {
      if (C == '&') T.HasAmpersand = true;
      const bool Blank = IsInClass(C, ccBlank);
      if (Blank && (C != chSpace || PreviousBlank)) T.Normalized = false;
      PreviousBlank = Blank;
    }
    return T;
  }
  static TTokenTraits ClassifyWord(std::string_view Token, const char* TextEnd) noexcept {
    return Classify(Token, TextEnd);
  }
  // Find, and Classify of the bytes from From up to the hit, and whether they hold a '<'.
  static simd::TFoundToken FindClassifying(std::string_view Text, char C,
                                           std::size_t From) noexcept {
    const std::size_t Hit = Find(Text, C, From);
    if (Hit == NotFound) return {NotFound, {}};
    const std::string_view Token = Text.substr(From, Hit - From);
    return {Hit, Classify(Token, nullptr), Token.find('<') != std::string_view::npos};
  }
  // FindInSet, and whether an '&' and a '<' come before the hit.
  template <const TCharSet& Set>
  static simd::TFoundWord FindWordEnd(std::string_view Text, std::size_t From) noexcept {
    const std::size_t Hit = FindInSet<Set>(Text, From);
    const std::string_view Word = Text.substr(From, Hit == NotFound ? NotFound : Hit - From);
    return {Hit, Word.find('&') != std::string_view::npos,
            Word.find('<') != std::string_view::npos};
  }
};

struct TFastSearch {
  static constexpr bool IsFast = true;
  ZAN_CORE_INLINE static std::size_t Find(std::string_view Text, char C,
                                          std::size_t From) noexcept {
    return simd::FindByte(Text, C, From);
  }
  ZAN_CORE_INLINE static std::size_t FindWithin(std::string_view Token, char C,
                                                const char* TextEnd) noexcept {
    return simd::FindByteWithin(Token, C, TextEnd);
  }
  template <const TCharSet& Set>
  ZAN_CORE_INLINE static std::size_t FindInSet(std::string_view Text, std::size_t From) noexcept {
    return simd::FindInSet<Set>(Text, From);
  }
  template <const TCharSet& Set>
  ZAN_CORE_INLINE static std::size_t SkipSet(std::string_view Text, std::size_t From) noexcept {
    return simd::SkipSet<Set>(Text, From);
  }
  ZAN_CORE_INLINE static std::size_t FindEither(std::string_view Text, char A, char B,
                                                std::size_t From) noexcept {
    return simd::FindEither(Text, A, B, From);
  }
  static std::size_t FindDashes(std::string_view Text, std::size_t From) noexcept {
    // A '-' found at I either starts "--" or is followed by a byte that cannot end one, so
    // the search resumes after that byte.
    for (std::size_t I = Find(Text, '-', From); I != NotFound; I = Find(Text, '-', I + 1)) {
      if (I + 1 >= Text.size()) return NotFound;
      if (Text[I + 1] == '-') return I;
    }
    return NotFound;
  }
  static std::size_t FindScriptEnd(std::string_view Text, std::size_t From) noexcept {
    for (std::size_t I = Find(Text, '<', From); I != NotFound; I = Find(Text, '<', I + 1))
      if (StartsWithNoCase(Text.substr(I), "</SCRIPT>")) return I;
    return NotFound;
  }
  ZAN_CORE_INLINE static TTokenTraits Classify(std::string_view Token,
                                               const char* TextEnd) noexcept {
    return simd::ClassifyToken(Token, TextEnd);
  }
  ZAN_CORE_INLINE static simd::TFoundToken FindClassifying(std::string_view Text, char C,
                                                           std::size_t From) noexcept {
    return simd::FindByteClassifying(Text, C, From);
  }
  template <const TCharSet& Set>
  ZAN_CORE_INLINE static simd::TFoundWord FindWordEnd(std::string_view Text,
                                                      std::size_t From) noexcept {
    return simd::FindWordEnd<Set>(Text, From);
  }
  // A word cut at a stop set holding every white-space byte needs only the '&' test.
  ZAN_CORE_INLINE static TTokenTraits ClassifyWord(std::string_view Token,
                                                   const char* TextEnd) noexcept {
    return {simd::HasByte(Token, '&', TextEnd), true};
  }
};

} // namespace ZAN_CORE_NS

#endif // ZAN_CORE_BYTE_SEARCH_H
