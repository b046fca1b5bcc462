#pragma once

// Well-formed UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qzscan {

// The length of the well-formed sequence at the start of Bytes (1 for an ASCII byte), or 0
// when Bytes does not start with one. With Prefix set, a start of a well-formed sequence that
// the end of Bytes cuts short is told apart: its result is Prefix's value.
[[nodiscard]] inline std::size_t Utf8SequenceLength(const unsigned char* Bytes,
                                                    std::size_t Available,
                                                    std::size_t Prefix = 0) noexcept {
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
  if (Available > 1 && (Bytes[1] < Low || Bytes[1] > High)) return 0;
  for (std::size_t I = 2; I < Length && I < Available; ++I)
    if ((Bytes[I] & 0xc0) != 0x80) return 0;
  if (Available < Length) return Prefix;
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

// CountNonUtf8Bytes over a text that comes in pieces: a sequence may run from one piece into
// the next.
class TUtf8Counter {
public:
  void Feed(std::string_view Piece) noexcept {
    const auto* P = reinterpret_cast<const unsigned char*>(Piece.data());
    std::size_t From = 0;
    if (FHeldLength > 0) {
      // The held start of a sequence with what it needs from this piece.
      unsigned char Joined[8];
      std::size_t N = FHeldLength;
      for (std::size_t I = 0; I < N; ++I) Joined[I] = FHeld[I];
      for (std::size_t I = 0; I < 3 && I < Piece.size(); ++I) Joined[N++] = P[I];
      const std::size_t Stop = Walk(Joined, N, FHeldLength);
      if (Stop < FHeldLength) { // still cut short: the piece was too short to finish it
        Hold(Joined + Stop, N - Stop);
        return;
      }
      From = Stop - FHeldLength;
      FHeldLength = 0;
    }
    if (From >= Piece.size()) return;
    const std::size_t Stop = Walk(P + From, Piece.size() - From, Piece.size() - From);
    Hold(P + From + Stop, Piece.size() - From - Stop);
  }
  // The end of the text: a sequence still open counts as bytes that are not UTF-8.
  void Finish() noexcept {
    FBad += CountNonUtf8Bytes(std::string_view(reinterpret_cast<const char*>(FHeld), FHeldLength));
    FHeldLength = 0;
  }
  [[nodiscard]] std::uint64_t Count() const noexcept { return FBad; }

private:
  static constexpr std::size_t CutShort = ~std::size_t{0};

  // Counts the bytes of P that begin before Limit; returns where it stopped: past the last
  // sequence it read, or at the start of one that the end of P cuts short.
  std::size_t Walk(const unsigned char* P, std::size_t N, std::size_t Limit) noexcept {
    std::size_t I = 0;
    while (I < Limit) {
      if (P[I] < 0x80) {
        ++I;
        continue;
      }
      const std::size_t L = Utf8SequenceLength(P + I, N - I, CutShort);
      if (L == CutShort) return I;
      if (L == 0) {
        ++FBad;
        ++I;
      } else {
        I += L;
      }
    }
    return I;
  }
  void Hold(const unsigned char* P, std::size_t N) noexcept {
    if (N > sizeof FHeld) N = sizeof FHeld; // never so: a sequence cut short has at most 3
    for (std::size_t I = 0; I < N; ++I) FHeld[I] = P[I];
    FHeldLength = N;
  }

  std::uint64_t FBad = 0;
  unsigned char FHeld[4] = {};
  std::size_t FHeldLength = 0; // at most 3: the start of a sequence cut short
};

} // namespace qzscan
