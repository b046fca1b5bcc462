#pragma once

// Numbers in decimal, for the places written with every event. Below 10^8, the usual case,
// the eight digits are worked out side by side in one 64-bit word and stored at once, the
// leading zeros shifted out; larger numbers get their digit count from the bit width, then
// two digits a step from a table.

#include <bit>
#include <cstdint>
#include <cstring>

namespace qzscan {

inline constexpr char DigitPairs[201] = "00010203040506070809101112131415161718192021222324"
                                        "25262728293031323334353637383940414243444546474849"
                                        "50515253545556575859606162636465666768697071727374"
                                        "75767778798081828384858687888990919293949596979899";

// The eight decimal digits of Value < 10^8, leading zeros included, as the bytes 0-9 of a
// little-endian word, the first digit in its lowest byte: Value is split into two halves
// of four digits, each half into two pairs, each pair into two digits, every split made in
// all lanes of the word with one multiplication (n / 100 as n * 10486 >> 20 for n < 10^4,
// n / 10 as n * 103 >> 10 for n < 100).
inline std::uint64_t EightDigits(std::uint32_t Value) noexcept {
  const std::uint64_t Halves = (Value / 10000) | (std::uint64_t{Value % 10000} << 32);
  const std::uint64_t Hundreds = ((Halves * 10486) >> 20) & 0x0000007f0000007full;
  const std::uint64_t Pairs = Hundreds | ((Halves - Hundreds * 100) << 16);
  const std::uint64_t Tens = ((Pairs * 103) >> 10) & 0x000f000f000f000full;
  return Tens | ((Pairs - Tens * 10) << 8);
}

// The decimal digits of Value at P, which has room for 24 bytes (the bytes after the digits
// may be overwritten); returns the end.
inline char* WriteDecimal(char* P, std::uint64_t Value) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    if (Value < 100000000) {
      const std::uint64_t Digits = EightDigits(static_cast<std::uint32_t>(Value));
      // The leading zero digits are the low zero bytes; the last digit always stays.
      const int Zeros = std::countr_zero(Digits | (std::uint64_t{1} << 56)) / 8;
      const std::uint64_t Text = (Digits >> (8 * Zeros)) + 0x3030303030303030ull;
      std::memcpy(P, &Text, 8);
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

} // namespace qzscan
