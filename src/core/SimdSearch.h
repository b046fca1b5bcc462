#pragma once

// The searches the scan makes most often, sixteen bytes at a time (SimdBlock.h), over short and
// long stretches alike. The last bytes of a text, fewer than a block, are looked at one by one
// against the same character sets.

#include "CharClasses.h"
#include "Namespace.h"
#include "SimdBlock.h"
#include "TokenTraits.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zan::inline ZAN_RT_NS::simd {

inline constexpr std::size_t NotFound = std::string_view::npos;

// Index of the first A or B in Text at or after From, or NotFound.
inline std::size_t FindEither(std::string_view Text, char A, char B, std::size_t From) noexcept {
  const char* const P = Text.data();
  const std::size_t N = Text.size();
  std::size_t I = From;
  const auto UA = static_cast<unsigned char>(A), UB = static_cast<unsigned char>(B);
  for (; I + TBlock::Size <= N; I += TBlock::Size) {
    const TBlock V = TBlock::Load(P + I);
    if (const TByteMask M = (V.Equal(UA) | V.Equal(UB)).Mask(); M.Any()) return I + M.First();
  }
  for (; I < N; ++I)
    if (P[I] == A || P[I] == B) return I;
  return NotFound;
}

// Index of the first C at or after From. Short stretches are searched inline; a long one
// goes to memchr, which is faster once the call has paid for itself.
inline std::size_t FindByte(std::string_view Text, char C, std::size_t From) noexcept {
  const char* const P = Text.data();
  const std::size_t N = Text.size();
  std::size_t I = From;
  const auto UC = static_cast<unsigned char>(C);
  for (const std::size_t Inline = I + 4 * TBlock::Size; I + TBlock::Size <= N && I < Inline;
       I += TBlock::Size)
    if (const TByteMask M = TBlock::Load(P + I).Equal(UC).Mask(); M.Any()) return I + M.First();
  if (I >= N) return NotFound;
  const void* Hit = std::memchr(P + I, C, N - I);
  return Hit ? static_cast<std::size_t>(static_cast<const char*>(Hit) - P) : NotFound;
}

// Index of the first member of Set at or after From, or NotFound.
template <const TCharSet& Set>
inline std::size_t FindInSet(std::string_view Text, std::size_t From) noexcept {
  if constexpr (Set.Count() == 1)
    return FindByte(Text, static_cast<char>(SetMembers<Set>[0]), From);
  const char* const P = Text.data();
  const std::size_t N = Text.size();
  std::size_t I = From;
  for (; I + TBlock::Size <= N; I += TBlock::Size)
    if (const TByteMask M = TBlock::Load(P + I).In<Set>().Mask(); M.Any()) return I + M.First();
  for (; I < N; ++I)
    if (Set.Contains(static_cast<unsigned char>(P[I]))) return I;
  return NotFound;
}

// Index of the first byte at or after From that is not a member of Set, or Text.size().
template <const TCharSet& Set>
inline std::size_t SkipSet(std::string_view Text, std::size_t From) noexcept {
  const char* const P = Text.data();
  const std::size_t N = Text.size();
  std::size_t I = From;
  for (; I + TBlock::Size <= N; I += TBlock::Size)
    if (const TByteMask M = ~TBlock::Load(P + I).In<Set>().Mask(); M.Any()) return I + M.First();
  while (I < N && Set.Contains(static_cast<unsigned char>(P[I]))) ++I;
  return I;
}

// Index of the first C in Token, which lies in a text readable up to ReadableEnd: a token of
// up to 16 bytes with 16 readable bytes from its start takes one load.
inline std::size_t FindByteWithin(std::string_view Token, char C,
                                  const char* ReadableEnd) noexcept {
  const std::size_t N = Token.size();
  if (N <= TBlock::Size && N > 0 && ReadableEnd - Token.data() >= std::ptrdiff_t{TBlock::Size}) {
    const TByteMask M =
        TBlock::Load(Token.data()).Equal(static_cast<unsigned char>(C)).Mask().FirstBytes(N);
    return M.Any() ? M.First() : NotFound;
  }
  return FindByte(Token, C, 0);
}

// Whether Token holds C. ReadableEnd as for FindByteWithin.
inline bool HasByte(std::string_view Token, char C, const char* ReadableEnd) noexcept {
  const std::size_t N = Token.size();
  if (N < TBlock::Size && N > 0 && ReadableEnd - Token.data() >= std::ptrdiff_t{TBlock::Size})
    return TBlock::Load(Token.data())
        .Equal(static_cast<unsigned char>(C))
        .Mask()
        .FirstBytes(N)
        .Any();
  return N != 0 && std::memchr(Token.data(), C, N) != nullptr;
}

// Classifies Token. ReadableEnd, when given, is the end of the text Token lies in: a token
// shorter than 16 bytes with 16 readable bytes from its start is then read in one load.
inline TTokenTraits ClassifyToken(std::string_view Token,
                                  const char* ReadableEnd = nullptr) noexcept {
  const char* const P = Token.data();
  const std::size_t N = Token.size();
  if (N == 0) return {};
  bool Rewritten = false, Ampersand = false;
  // One block: a line blank, or a space after a blank (Carry: the byte before the block is
  // one, or the block starts the token, whose leading white space goes), rewrites.
  const auto Look = [&](const TBlock& V, std::size_t Bytes, bool Carry) {
    const TByteMask Spaces = V.Equal(chSpace).Mask().FirstBytes(Bytes);
    const TByteMask Lines = V.In<LineBlankChars>().Mask().FirstBytes(Bytes);
    Rewritten |= Lines.Any() || (Spaces & Spaces.Next(Carry)).Any();
    Ampersand |= V.Equal('&').Mask().FirstBytes(Bytes).Any();
    return Spaces.Has(TBlock::Size - 1);
  };
  if (N < TBlock::Size) {
    const bool Readable = ReadableEnd != nullptr && ReadableEnd - P >= std::ptrdiff_t{TBlock::Size};
    Look(Readable ? TBlock::Load(P) : TBlock::LoadShort(P, N), N, true);
  } else {
    std::size_t I = 0;
    bool Carry = true;
    for (; I + TBlock::Size <= N && !(Ampersand && Rewritten); I += TBlock::Size)
      Carry = Look(TBlock::Load(P + I), TBlock::Size, Carry);
    // The last bytes in one block that ends with the token; its first pair with the byte
    // before it lies in the blocks already looked at.
    if (I < N && !(Ampersand && Rewritten))
      Look(TBlock::Load(P + N - TBlock::Size), TBlock::Size, false);
  }
  TTokenTraits T;
  T.HasAmpersand = Ampersand;
  T.Normalized = !Rewritten;
  return T;
}

} // namespace zan::inline ZAN_RT_NS::simd
