#include "CharRefs.h"

#include "../text/CharClasses.h"
#include "EntityTable.h"

#include <cstdint>
#include <cstring>

namespace zan::inline ZAN_RT_NS {

namespace {

int HexDigitValue(char C) noexcept {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// Digits after the optional sign and '$': fails on an empty text or any other character.
std::optional<std::uint32_t> ConvertHex(std::string_view Digits) noexcept {
  if (Digits.empty()) return std::nullopt;
  std::uint64_t Value = 0;
  for (char C : Digits) {
    const int D = HexDigitValue(C);
    if (D < 0) return std::nullopt;
    Value = Value * 16 + static_cast<std::uint64_t>(D);
    if (Value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(Value);
}

std::optional<std::uint64_t> ConvertDecimal(std::string_view Digits, std::uint64_t Limit) noexcept {
  if (Digits.empty()) return std::nullopt;
  std::uint64_t Value = 0;
  for (char C : Digits) {
    if (C < '0' || C > '9') return std::nullopt;
    Value = Value * 10 + static_cast<std::uint64_t>(C - '0');
    if (Value > Limit) return std::nullopt;
  }
  return Value;
}

// The character a reference name (the text between '&' and ';') stands for, or -1.
int DecodeReferenceName(std::string_view Name, TNamedReferences Named) noexcept {
  // At most 255 digits are converted; further characters of the name are ignored.
  constexpr std::size_t MaxDigits = 255;
  if (Name.size() >= 2 && Name[0] == '#' && (Name[1] == 'x' || Name[1] == 'X')) {
    // The digits are converted as "$" followed by them, so a sign among them fails.
    const auto Value = ConvertHex(Name.substr(2, MaxDigits));
    return Value ? static_cast<int>(*Value & 0xFFu) : -1;
  }
  if (!Name.empty() && Name[0] == '#') {
    const auto Value = StrToInt32(Name.substr(1, MaxDigits));
    return Value ? static_cast<int>(static_cast<std::uint32_t>(*Value) & 0xFFu) : -1;
  }
  return Named == TNamedReferences::Decoded ? FindEntityCode(Name) : -1;
}

} // namespace

std::optional<std::int32_t> StrToInt32(std::string_view Text) noexcept {
  bool Negative = false;
  if (!Text.empty() && (Text[0] == '+' || Text[0] == '-')) {
    Negative = Text[0] == '-';
    Text.remove_prefix(1);
  }
  if (!Text.empty() && Text[0] == '$') {
    const auto Value = ConvertHex(Text.substr(1));
    if (!Value) return std::nullopt;
    // Hexadecimal values take all 32 bits and read as two's complement.
    const std::uint32_t Bits = Negative ? 0u - *Value : *Value;
    return static_cast<std::int32_t>(Bits);
  }
  const auto Value = ConvertDecimal(Text, Negative ? 2147483648u : 2147483647u);
  if (!Value) return std::nullopt;
  return Negative ? static_cast<std::int32_t>(0 - static_cast<std::int64_t>(*Value))
                  : static_cast<std::int32_t>(*Value);
}

bool TranslateCharsTo(std::string_view S, std::string& Out, TNamedReferences Named) {
  // Written into a buffer of the input's size, which the output never exceeds, cut at the end.
  const std::size_t N = S.size();
  Out.resize(N);
  char* const Begin = Out.data();
  char* W = Begin;
  const auto Copy = [&W, S](std::size_t From, std::size_t To) {
    std::memcpy(W, S.data() + From, To - From);
    W += To - From;
  };
  // The first ';' after the '&' being looked at. It stays valid while the '&'s move up to it,
  // so a long stretch of '&' before one ';' is searched once, not once per '&'; each '&' is
  // found once too.
  std::size_t Semicolon = 0;
  std::size_t I = 0;
  bool Blank = false;
  std::size_t A = S.find('&');
  while (A != std::string_view::npos) {
    Copy(I, A);
    I = A;
    if (Semicolon <= A) Semicolon = S.find(';', A + 1);
    const std::size_t E = Semicolon;
    if (E == std::string_view::npos) break; // the rest as written
    const std::size_t Next = S.find('&', A + 1);
    if (Next < E) {
      // Another '&' before the ';': the '&' at A starts no reference.
      A = Next;
      continue;
    }
    const int Code = DecodeReferenceName(S.substr(A + 1, E - A - 1), Named);
    if (Code >= 0) {
      *W++ = static_cast<char>(static_cast<unsigned char>(Code));
      Blank |= BlankChars.Contains(static_cast<unsigned char>(Code));
    } else {
      Copy(A, E + 1); // the reference text as written
    }
    I = E + 1;
    A = Next; // no '&' stands between A and the ';'
  }
  Copy(I, N);
  Out.resize(static_cast<std::size_t>(W - Begin));
  return Blank;
}

std::string TranslateChars(std::string_view Token, TNamedReferences Named) {
  std::string Out;
  TranslateCharsTo(Token, Out, Named);
  return Out;
}

} // namespace zan::inline ZAN_RT_NS
