#pragma once

// Well-formed UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.

#include <cstddef>
#include <string_view>

namespace qzscan {

// The length of the well-formed sequence at the start of Bytes (1 for an ASCII byte), or 0
// when Bytes does not start with one.
[[nodiscard]] inline std::size_t Utf8SequenceLength(const unsigned char* Bytes,
                                                    std::size_t Available) noexcept {
  if (Available == 0) return 0;
  const unsigned B0 = Bytes[0];
  if (B0 < 0x80) return 1;
  std::size_t Length = 0;
  unsigned Low = 0x80, High = 0xbf; // the range of the second byte
  if (B0 >= 0xc2 && B0 <= 0xdf) {
    Length = 2;
  } else if (B0 >= 0xe0 && B0 <= 0xef) {
    Length = 3;
    if (B0 == 0xe0) Low = 0xa0;  // no overlong forms
    if (B0 == 0xed) High = 0x9f; // no surrogates
  } else if (B0 >= 0xf0 && B0 <= 0xf4) {
    Length = 4;
    if (B0 == 0xf0) Low = 0x90;
    if (B0 == 0xf4) High = 0x8f; // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (Available < Length) return 0;
  if (Bytes[1] < Low || Bytes[1] > High) return 0;
  for (std::size_t I = 2; I < Length; ++I)
    if ((Bytes[I] & 0xc0) != 0x80) return 0;
  return Length;
}

// The bytes of Text that are not part of a well-formed sequence.
[[nodiscard]] inline std::size_t CountNonUtf8Bytes(std::string_view Text) noexcept {
  const auto* P = reinterpret_cast<const unsigned char*>(Text.data());
  const std::size_t N = Text.size();
  std::size_t Bad = 0;
  for (std::size_t I = 0; I < N;) {
    if (P[I] < 0x80) {
      ++I;
      continue;
    }
    const std::size_t L = Utf8SequenceLength(P + I, N - I);
    if (L == 0) {
      ++Bad;
      ++I;
    } else {
      I += L;
    }
  }
  return Bad;
}

} // namespace qzscan
