#pragma once

// Numbers in decimal, for the places written with every event. Below 10^8, the usual case,
// the eight digits are two lookups of four in a table, stored at once, the leading zeros
// shifted out; larger numbers get their digit count from the bit width, then two digits a
// step from a table.

#include <bit>
#include <cstdint>
#include <cstring>

namespace qzscan {

inline constexpr char DigitPairs[201] = "00010203040506070809101112131415161718192021222324"
                                        "25262728293031323334353637383940414243444546474849"
                                        "50515253545556575859606162636465666768697071727374"
                                        "75767778798081828384858687888990919293949596979899";

// The four decimal digits of each number below 10^4, leading zeros included, as ASCII in a
// little-endian word, the first digit in its lowest byte.
struct TFourDigits {
  std::uint32_t Text[10000];
};
constexpr TFourDigits MakeFourDigits() {
  TFourDigits T{};
  for (std::uint32_t N = 0; N < 10000; ++N)
    T.Text[N] = (0x30 + N / 1000) | (0x30 + N / 100 % 10) << 8 | (0x30 + N / 10 % 10) << 16 |
                (0x30 + N % 10) << 24;
  return T;
}
inline constexpr TFourDigits FourDigits = MakeFourDigits();

// The eight decimal digits of Value < 10^8, leading zeros included, as ASCII in a
// little-endian word, the first digit in its lowest byte: two lookups, one per half.
inline std::uint64_t EightDigits(std::uint32_t Value) noexcept {
  const std::uint32_t High = Value / 10000;
  return FourDigits.Text[High] | std::uint64_t{FourDigits.Text[Value - High * 10000]} << 32;
}

// The decimal digits of Value at P, which has room for 24 bytes (the bytes after the digits
// may be overwritten); returns the end.
inline char* WriteDecimal(char* P, std::uint64_t Value) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    if (Value < 100000000) {
      const std::uint64_t Text = EightDigits(static_cast<std::uint32_t>(Value));
      // The leading zero digits are the low '0' bytes; the last digit always stays.
      const int Zeros =
          std::countr_zero((Text ^ 0x3030303030303030ull) | (std::uint64_t{1} << 56)) / 8;
      const std::uint64_t Digits = Text >> (8 * Zeros);
      std::memcpy(P, &Digits, 8);
      return P + (8 - Zeros);
    }
  }
  static constexpr std::uint64_t Powers[20] = {1ull,
                                               10ull,
                                               100ull,
                                               1000ull,
                                               10000ull,
                                               100000ull,
                                               1000000ull,
                                               10000000ull,
                                               100000000ull,
                                               1000000000ull,
                                               10000000000ull,
                                               100000000000ull,
                                               1000000000000ull,
                                               10000000000000ull,
                                               100000000000000ull,
                                               1000000000000000ull,
                                               10000000000000000ull,
                                               100000000000000000ull,
                                               1000000000000000000ull,
                                               10000000000000000000ull};
  // bit width * log10(2), then one comparison to correct it.
  int Digits = (std::bit_width(Value | 1) * 1233) >> 12;
  Digits += Digits < 20 && Value >= Powers[Digits];
  if (Digits == 0) Digits = 1;
  char* const End = P + Digits;
  char* Q = End;
  while (Value >= 100) {
    const auto Pair = static_cast<unsigned>(Value % 100);
    Value /= 100;
    Q -= 2;
    std::memcpy(Q, DigitPairs + 2 * Pair, 2);
  }
  if (Value >= 10) {
    Q -= 2;
    std::memcpy(Q, DigitPairs + 2 * Value, 2);
  } else {
    *--Q = static_cast<char>('0' + Value);
  }
  return End;
}

// Value may be negative; P has room for 24 bytes.
inline char* WriteDecimal(char* P, std::int64_t Value) noexcept {
  if (Value >= 0) return WriteDecimal(P, static_cast<std::uint64_t>(Value));
  *P++ = '-';
  return WriteDecimal(P, 0 - static_cast<std::uint64_t>(Value));
}

// WriteDecimal for numbers that are mostly below 10^4, such as columns: those take one
// lookup and no division.
inline char* WriteSmallDecimal(char* P, std::int64_t Value) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    if (Value >= 0 && Value < 10000) {
      const auto N = static_cast<std::uint32_t>(Value);
      const std::uint32_t Digits = FourDigits.Text[N];
      // The leading zero digits are the low '0' bytes; the last digit always stays.
      const int Zeros = std::countr_zero((Digits ^ 0x30303030u) | (std::uint32_t{1} << 24)) / 8;
      const std::uint32_t Text = Digits >> (8 * Zeros);
      std::memcpy(P, &Text, 4);
      return P + (4 - Zeros);
    }
  }
  return WriteDecimal(P, Value);
}

} // namespace qzscan
