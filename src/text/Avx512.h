#pragma once

// The AVX-512 steps of the wide kernels (with VBMI2's byte compression), where the processor
// has them: 32 bytes a step, without a branch on where their line breaks or escapes are. They
// take the blocks that hold no NUL (the conversion) or whose special bytes each become two
// (the JSON encoder's escapes); the AVX2 block kernels take the rest. Chosen at run time as
// EIsa::Avx512 (Isa.h), and only there: every function here is compiled for AVX-512.

#include "Block.h"
#include "Namespace.h"

#include <array>
#include <cstddef>
#include <cstdint>

#if ZAN_TEXT_HAS_AVX512

namespace zan::inline ZAN_RT_NS::simd::avx512 {

inline constexpr unsigned char ByteIndexes[64] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
    44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};

/// Converts 32 bytes a step from From on while 64 are left and a step holds no NUL, writing at
/// To (position ToPos + (To - Out) of the text); AfterCr: the byte before From is a CR. Every
/// line break byte is written as a CR and an LF, an LF right after a CR as nothing: the bytes
/// are paired with a CR each and the pairs packed, the plain bytes keeping just themselves.
/// With Record, the start of the line after each break goes to Starts.
template <bool Record>
ZAN_TEXT_AVX512_INLINE inline void ConvertSteps(const char*& From, const char* End, char*& To,
                                                const char* Out, std::int64_t OutPos,
                                                std::int64_t*& NextStart, bool& AfterCr) noexcept {
  constexpr std::uint64_t Odd = 0xaaaaaaaaaaaaaaaaull, Even = 0x5555555555555555ull;
  // In locals: the stores of the text might otherwise be those of the caller's pointers.
  const char* P = From;
  char* Q = To;
  std::int64_t* Starts = NextStart;
  bool Cr1 = AfterCr;
  while (End - P >= 64) {
    const __m256i V = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P));
    if (_mm256_testn_epi8_mask(V, V) != 0) break; // a NUL: the block steps end the text
    // No branch on whether a step holds a break: in markup that is anyone's guess.
    const std::uint32_t Cr = _mm256_cmpeq_epi8_mask(V, _mm256_set1_epi8('\r'));
    const std::uint32_t Lf = _mm256_cmpeq_epi8_mask(V, _mm256_set1_epi8('\n'));
    const std::uint32_t Dropped = Lf & (Cr << 1 | static_cast<std::uint32_t>(Cr1));
    const std::uint32_t Breaks = (Cr | Lf) & ~Dropped;
    const __m256i Second = _mm256_mask_blend_epi8(Cr | Lf, V, _mm256_set1_epi8('\n'));
    const __m512i Pairs = _mm512_or_si512(_mm512_slli_epi16(_mm512_cvtepu8_epi16(Second), 8),
                                          _mm512_set1_epi16('\r'));
    const std::uint64_t Kept = _pdep_u64(~Dropped, Odd) | _pdep_u64(Breaks, Even);
    _mm512_storeu_si512(Q, _mm512_maskz_compress_epi8(Kept, Pairs));
    if constexpr (Record) {
      // Where the LF of each break lands among the bytes written; the first eight go in one
      // store (Starts has room for a start a byte from P on).
      std::uint64_t Lfs = _pext_u64(_pdep_u64(Breaks, Odd), Kept);
      const std::int64_t Base = OutPos + (Q - Out) + 1;
      // (The masked forms: GCC 12 warns of the plain ones' unset bytes.)
      const __m512i Offsets = _mm512_maskz_cvtepu8_epi64(
          0xff, _mm512_maskz_extracti32x4_epi32(
                    0xf, _mm512_maskz_compress_epi8(Lfs, _mm512_loadu_si512(ByteIndexes)), 0));
      _mm512_storeu_si512(Starts, _mm512_add_epi64(Offsets, _mm512_set1_epi64(Base)));
      const int Count = __builtin_popcountll(Lfs);
      if (Count > 8) [[unlikely]] {
        for (int K = 0; K < 8; ++K) Lfs &= Lfs - 1;
        for (std::int64_t* S = Starts + 8; Lfs != 0; Lfs &= Lfs - 1)
          *S++ = Base + __builtin_ctzll(Lfs);
      }
      Starts += Count;
    }
    Q += 32 - __builtin_popcount(Dropped) + __builtin_popcount(Breaks);
    P += 32;
    Cr1 = Cr >> 31;
  }
  From = P;
  To = Q;
  NextStart = Starts;
  AfterCr = Cr1;
}

// The letter of each control character's short JSON escape; 0: it is written as \u00XX.
inline constexpr std::array<char, 32> JsonShortLetters = [] {
  std::array<char, 32> T{};
  T['\b'] = 'b';
  T['\t'] = 't';
  T['\n'] = 'n';
  T['\f'] = 'f';
  T['\r'] = 'r';
  return T;
}();
// Byte 2i of the pairs is the first byte of byte i, byte 2i + 1 its second one.
inline constexpr std::array<unsigned char, 64> PairOrder = [] {
  std::array<unsigned char, 64> T{};
  for (unsigned I = 0; I < 32; ++I) {
    T[2 * I] = static_cast<unsigned char>(I);
    T[2 * I + 1] = static_cast<unsigned char>(64 + I);
  }
  return T;
}();

/// A JSON encoder's step for a block whose special bytes (JsonSpecialChars) each become two:
/// '"', '\\', the control characters with a letter of their own and, when Latin1, the bytes
/// from 128 on. Writes the Count (1 to 32) bytes at B at P, which has room for 6 * Count + 32
/// bytes, each byte paired with its first byte of two and the pairs packed; returns the bytes
/// written, or 0 when some byte is written otherwise (nothing is then written). In markup the
/// special bytes are nearly all quotes and line breaks, so most blocks take this way.
template <bool Latin1>
ZAN_TEXT_AVX512_INLINE inline std::size_t JsonExpand(char* P, const unsigned char* B,
                                                     std::size_t Count) noexcept {
  const __m256i V = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(B));
  const std::uint32_t Used = ~0u >> (32 - Count);
  const __mmask32 High = _mm256_movepi8_mask(V);
  const __mmask32 Special = (_mm256_cmpgt_epi8_mask(_mm256_set1_epi8(32), V) |
                             _mm256_cmpeq_epi8_mask(V, _mm256_set1_epi8('"')) |
                             _mm256_cmpeq_epi8_mask(V, _mm256_set1_epi8('\\'))) &
                            Used;
  if (!Latin1 && (High & Special) != 0) return 0;
  // The bytes past Count are left out only at the end: the lookup waits for no mask of them.
  const __mmask32 Control = _mm256_cmplt_epu8_mask(V, _mm256_set1_epi8(32));
  const __m256i Letters = _mm256_maskz_permutexvar_epi8(
      Control, V, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(JsonShortLetters.data())));
  if ((_mm256_mask_cmpeq_epi8_mask(Control, Letters, _mm256_setzero_si256()) & Used) != 0) return 0;
  // A byte b from 128 on is 0xc0 | b >> 6, then 0x80 | (b & 0x3f); an escape is '\\', then the
  // letter or the byte itself.
  __m256i Second = _mm256_mask_blend_epi8(Control, V, Letters);
  Second = _mm256_mask_blend_epi8(High, Second,
                                  _mm256_and_si256(V, _mm256_set1_epi8(static_cast<char>(0xbf))));
  __m256i First = _mm256_mask_blend_epi8(High, _mm256_set1_epi8('\\'),
                                         _mm256_set1_epi8(static_cast<char>(0xc2)));
  First =
      _mm256_mask_blend_epi8(_mm256_cmpge_epu8_mask(V, _mm256_set1_epi8(static_cast<char>(0xc0))),
                             First, _mm256_set1_epi8(static_cast<char>(0xc3)));
  const __m512i Pairs =
      _mm512_permutex2var_epi8(_mm512_castsi256_si512(First), _mm512_loadu_si512(PairOrder.data()),
                               _mm512_castsi256_si512(Second));
  // Every second byte, and the first bytes of the special ones.
  const std::uint64_t Kept = 0xaaaaaaaaaaaaaaaaull | _pdep_u64(Special, 0x5555555555555555ull);
  const __m512i Packed = _mm512_maskz_compress_epi8(Kept, Pairs);
  const std::size_t Written = Count + static_cast<std::size_t>(__builtin_popcount(Special));
  // A whole block leaves room for 64 bytes (6 * 32 + 32); the last one of a string may not.
  if (Count == 32)
    _mm512_storeu_si512(P, Packed);
  else
    _mm512_mask_storeu_epi8(P, (std::uint64_t{1} << Written) - 1, Packed);
  return Written;
}

} // namespace zan::inline ZAN_RT_NS::simd::avx512

#endif
