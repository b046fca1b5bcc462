#pragma once

// Numbers in decimal, for the places written with every event: the digit count from the
// number's bit width, then two digits a step from a table.

#include <bit>
#include <cstdint>
#include <cstring>

namespace qzscan {

inline constexpr char DigitPairs[201] = "00010203040506070809101112131415161718192021222324"
                                        "25262728293031323334353637383940414243444546474849"
                                        "50515253545556575859606162636465666768697071727374"
                                        "75767778798081828384858687888990919293949596979899";

// The decimal digits of Value at P (at most 20); returns the end.
inline char* WriteDecimal(char* P, std::uint64_t Value) noexcept {
  constexpr std::uint64_t Powers[20] = {1ull,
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

// Value may be negative.
inline char* WriteDecimal(char* P, std::int64_t Value) noexcept {
  if (Value >= 0) return WriteDecimal(P, static_cast<std::uint64_t>(Value));
  *P++ = '-';
  return WriteDecimal(P, 0 - static_cast<std::uint64_t>(Value));
}

} // namespace qzscan
