#pragma once

// Sixteen bytes at a time: the searches the scan makes most often, over short and long
// stretches alike. SSE2 is part of every x86-64 processor; elsewhere plain loops stand in.

#include "Namespace.h"
#include "TokenTraits.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZAN_HAVE_SSE2 1
#endif

namespace zan::inline ZAN_RT_NS::simd {

inline constexpr std::size_t NotFound = std::string_view::npos;

#if ZAN_HAVE_SSE2
inline __m128i Load(const char* P) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
}
inline unsigned Mask(__m128i V) noexcept {
  return static_cast<unsigned>(_mm_movemask_epi8(V));
}
#endif

// Index of the first A or B in Text at or after From, or NotFound.
inline std::size_t FindEither(std::string_view Text, char A, char B, std::size_t From) noexcept {
  const char* const P = Text.data();
  const std::size_t N = Text.size();
  std::size_t I = From;
#if ZAN_HAVE_SSE2
  const __m128i VA = _mm_set1_epi8(A), VB = _mm_set1_epi8(B);
  for (; I + 16 <= N; I += 16) {
    const __m128i V = Load(P + I);
    if (const unsigned M = Mask(_mm_or_si128(_mm_cmpeq_epi8(V, VA), _mm_cmpeq_epi8(V, VB))))
      return I + static_cast<std::size_t>(__builtin_ctz(M));
  }
#endif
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
#if ZAN_HAVE_SSE2
  const __m128i VC = _mm_set1_epi8(C);
  for (const std::size_t Inline = I + 64; I + 16 <= N && I < Inline; I += 16)
    if (const unsigned M = Mask(_mm_cmpeq_epi8(Load(P + I), VC)))
      return I + static_cast<std::size_t>(__builtin_ctz(M));
#endif
  if (I >= N) return NotFound;
  const void* Hit = std::memchr(P + I, C, N - I);
  return Hit ? static_cast<std::size_t>(static_cast<const char*>(Hit) - P) : NotFound;
}

// Index of the first stop byte at or after From: TAB, LF, CR, blank, Extra1 or Extra2, the
// stop sets of names and unquoted values. Other control bytes are no stops; they are rare in
// names, so each one found by the quick test (byte <= 32) is checked and passed over.
inline std::size_t FindStop(std::string_view Text, std::size_t From, char Extra1,
                            char Extra2) noexcept {
  const char* const P = Text.data();
  const std::size_t N = Text.size();
  const auto IsStop = [Extra1, Extra2](char C) {
    return C == ' ' || C == '\t' || C == '\n' || C == '\r' || C == Extra1 || C == Extra2;
  };
  std::size_t I = From;
#if ZAN_HAVE_SSE2
  const __m128i Limit = _mm_set1_epi8(32), E1 = _mm_set1_epi8(Extra1), E2 = _mm_set1_epi8(Extra2);
  for (; I + 16 <= N; I += 16) {
    const __m128i V = Load(P + I);
    const __m128i Low = _mm_cmpeq_epi8(_mm_min_epu8(V, Limit), V);
    unsigned M =
        Mask(_mm_or_si128(Low, _mm_or_si128(_mm_cmpeq_epi8(V, E1), _mm_cmpeq_epi8(V, E2))));
    while (M != 0) {
      const std::size_t Hit = I + static_cast<std::size_t>(__builtin_ctz(M));
      if (IsStop(P[Hit])) return Hit;
      M &= M - 1;
    }
  }
#endif
  for (; I < N; ++I)
    if (IsStop(P[I])) return I;
  return NotFound;
}

// Index of the first byte above 32 at or after From (the end of a run of control bytes and
// blanks, as trimmed from text runs), or Text.size().
inline std::size_t SkipLowBytes(std::string_view Text, std::size_t From) noexcept {
  const char* const P = Text.data();
  const std::size_t N = Text.size();
  std::size_t I = From;
#if ZAN_HAVE_SSE2
  const __m128i Limit = _mm_set1_epi8(32);
  for (; I + 16 <= N; I += 16) {
    const __m128i V = Load(P + I);
    const unsigned High = ~Mask(_mm_cmpeq_epi8(_mm_min_epu8(V, Limit), V)) & 0xFFFFu;
    if (High != 0) return I + static_cast<std::size_t>(__builtin_ctz(High));
  }
#endif
  while (I < N && static_cast<unsigned char>(P[I]) <= 32) ++I;
  return I;
}

// Index of the first C in Token, which lies in a text readable up to ReadableEnd: a token of
// up to 16 bytes with 16 readable bytes from its start takes one load.
inline std::size_t FindByteWithin(std::string_view Token, char C,
                                  const char* ReadableEnd) noexcept {
#if ZAN_HAVE_SSE2
  const std::size_t N = Token.size();
  if (N <= 16 && N > 0 && ReadableEnd - Token.data() >= 16) {
    const unsigned M = Mask(_mm_cmpeq_epi8(Load(Token.data()), _mm_set1_epi8(C))) &
                       static_cast<unsigned>((std::uint64_t{1} << N) - 1);
    return M != 0 ? static_cast<std::size_t>(__builtin_ctz(M)) : NotFound;
  }
#else
  (void)ReadableEnd;
#endif
  return FindByte(Token, C, 0);
}

// Whether Token holds C. ReadableEnd as for ClassifyToken.
inline bool HasByte(std::string_view Token, char C, const char* ReadableEnd) noexcept {
  const std::size_t N = Token.size();
#if ZAN_HAVE_SSE2
  if (N < 16 && N > 0 && ReadableEnd - Token.data() >= 16)
    return (Mask(_mm_cmpeq_epi8(Load(Token.data()), _mm_set1_epi8(C))) & ((1u << N) - 1)) != 0;
#else
  (void)ReadableEnd;
#endif
  return N != 0 && std::memchr(Token.data(), C, N) != nullptr;
}

namespace swar {
// Eight bytes in one 64-bit word: byte k of the text is byte k of the word.
inline constexpr std::uint64_t Ones = 0x0101010101010101ull;
inline constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7Full;

inline std::uint64_t Load8(const char* P) noexcept {
  std::uint64_t V;
  std::memcpy(&V, P, 8);
  return V;
}
// The N < 8 bytes at P, the rest zero; overlapping loads, so no loop and no call.
inline std::uint64_t LoadShort(const char* P, std::size_t N) noexcept {
  if (N >= 4) {
    std::uint32_t A, B;
    std::memcpy(&A, P, 4);
    std::memcpy(&B, P + N - 4, 4);
    return A | (static_cast<std::uint64_t>(B) << ((N - 4) * 8));
  }
  if (N == 0) return 0;
  const auto Byte = [P](std::size_t I) {
    return static_cast<std::uint64_t>(static_cast<unsigned char>(P[I])) << (I * 8);
  };
  return Byte(0) | Byte(N / 2) | Byte(N - 1);
}
// 0x80 in every byte of V equal to X, 0 elsewhere (exact: no false hits).
inline std::uint64_t Equal(std::uint64_t V, unsigned char X) noexcept {
  const std::uint64_t T = V ^ (Ones * X);
  return ~(((T & Low7) + Low7) | T | Low7);
}
} // namespace swar

// Classifies Token. ReadableEnd, when given, is the end of the text Token lies in: a token
// shorter than 16 bytes with 16 readable bytes from its start is then read in one load.
inline TTokenTraits ClassifyToken(std::string_view Token,
                                  const char* ReadableEnd = nullptr) noexcept {
  TTokenTraits T;
  const char* const P = Token.data();
  const std::size_t N = Token.size();
  if (N == 0) return T;
#if ZAN_HAVE_SSE2
  if (N < 16 && ReadableEnd != nullptr && ReadableEnd - P >= 16) {
    const __m128i V = Load(P);
    const unsigned Within = (1u << N) - 1;
    const unsigned Spaces = Mask(_mm_cmpeq_epi8(V, _mm_set1_epi8(' '))) & Within;
    const unsigned Breaks = Mask(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(V, _mm_set1_epi8('\t')),
                                                           _mm_cmpeq_epi8(V, _mm_set1_epi8('\n'))),
                                              _mm_cmpeq_epi8(V, _mm_set1_epi8('\r')))) &
                            Within;
    T.HasAmpersand = (Mask(_mm_cmpeq_epi8(V, _mm_set1_epi8('&'))) & Within) != 0;
    T.Normalized = Breaks == 0 && (Spaces & ((Spaces << 1) | 1u)) == 0;
    return T;
  }
#endif
  bool Rewritten = P[0] == ' ';
  bool Ampersand = false;
  std::size_t I = 0;
#if ZAN_HAVE_SSE2
  if (N >= 16) {
    const __m128i Amp = _mm_set1_epi8('&'), Space = _mm_set1_epi8(' '), Tab = _mm_set1_epi8('\t'),
                  Lf = _mm_set1_epi8('\n'), Cr = _mm_set1_epi8('\r');
    unsigned PreviousSpace = 0; // bit 0: the byte before this block is a blank
    const auto Block = [&](const char* Q, unsigned Carry) {
      const __m128i V = Load(Q);
      const unsigned Spaces = Mask(_mm_cmpeq_epi8(V, Space));
      const unsigned Breaks = Mask(_mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(V, Tab), _mm_cmpeq_epi8(V, Lf)), _mm_cmpeq_epi8(V, Cr)));
      Rewritten |= Breaks != 0 || (Spaces & ((Spaces << 1) | Carry)) != 0;
      Ampersand |= Mask(_mm_cmpeq_epi8(V, Amp)) != 0;
      return (Spaces >> 15) & 1u;
    };
    for (; I + 16 <= N && !(Ampersand && Rewritten); I += 16)
      PreviousSpace = Block(P + I, PreviousSpace);
    // The last bytes in one block that ends with the token; its first pair with the byte
    // before it was already looked at.
    if (I < N && !(Ampersand && Rewritten)) Block(P + N - 16, 0);
    I = N;
  }
#endif
  if (I < N) {
    // Under 16 bytes (or any length without SSE2): one or two overlapping words, so every
    // pair of neighbours lies in one of them.
    std::size_t Rest = N;
    do {
      const std::size_t Chunk = Rest < 16 ? Rest : 16;
      const char* const Q = P + N - Rest;
      const std::uint64_t W1 = Chunk >= 8 ? swar::Load8(Q) : swar::LoadShort(Q, Chunk);
      const std::uint64_t W2 = Chunk > 8 ? swar::Load8(Q + Chunk - 8) : 0;
      const std::uint64_t S1 = swar::Equal(W1, ' '), S2 = swar::Equal(W2, ' ');
      const std::uint64_t Breaks = swar::Equal(W1, '\t') | swar::Equal(W1, '\n') |
                                   swar::Equal(W1, '\r') | swar::Equal(W2, '\t') |
                                   swar::Equal(W2, '\n') | swar::Equal(W2, '\r');
      Rewritten |= Breaks != 0 || (S1 & (S1 << 8)) != 0 || (S2 & (S2 << 8)) != 0;
      Ampersand |= (swar::Equal(W1, '&') | swar::Equal(W2, '&')) != 0;
      if (Q != P && Q[-1] == ' ' && Q[0] == ' ') Rewritten = true; // the pair across chunks
      Rest -= Chunk;
    } while (Rest != 0);
  }
  T.HasAmpersand = Ampersand;
  T.Normalized = !Rewritten;
  return T;
}

} // namespace zan::inline ZAN_RT_NS::simd
