#pragma once

// The block type: 16 or 32 bytes of the text at a time, with an SSE2, an AVX2, a NEON and a
// plain C++ body, and the questions every search and kernel asks of it. Each set a block is
// compared with is one of the character sets of CharClasses.h; its comparisons are worked out
// from the set's map at compile time.
//
// TBlockOf<Width, Isa>: Width 16 or 32; Isa the body. TBlockOf<32, EIsa::Sse2> and
// TBlockOf<32, EIsa::Neon> are two 16-byte halves. The AVX2 body is compiled for AVX2 whatever
// the build's baseline: it runs only inside a kernel compiled for AVX2 that takes every call
// into its body (ZAN_TEXT_AVX2_KERNEL), chosen at run time (Isa.h). simd::TBlock, the scanner's
// block, is 16 bytes in the body the build chose (ZAN_SIMD, see cmake/ZanSimd.cmake):
// ZAN_SIMD_SCALAR, ZAN_SIMD_SSE2 or ZAN_SIMD_NEON, or, with none of them, by the target: SSE2 on
// x86-64, NEON on AArch64, plain C++ elsewhere. All bodies give the same answers.

#include "CharClasses.h"
#include "Namespace.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(ZAN_SIMD_SCALAR)
#define ZAN_SIMD_BODY_SCALAR 1
#elif defined(ZAN_SIMD_SSE2)
#if !defined(__SSE2__)
#error "ZAN_SIMD_SSE2 needs a target with SSE2"
#endif
#define ZAN_SIMD_BODY_SSE2 1
#elif defined(ZAN_SIMD_NEON)
#if !defined(__ARM_NEON) || !defined(__aarch64__)
#error "ZAN_SIMD_NEON needs an AArch64 target"
#endif
#define ZAN_SIMD_BODY_NEON 1
#elif defined(__SSE2__)
#define ZAN_SIMD_BODY_SSE2 1
#elif defined(__ARM_NEON) && defined(__aarch64__)
#define ZAN_SIMD_BODY_NEON 1
#else
#define ZAN_SIMD_BODY_SCALAR 1
#endif

// The bodies this build compiles besides the plain one: SSE2 and AVX2 on x86-64 (AVX2 in
// functions of their own, chosen at run time), NEON on AArch64. A scalar build has none.
#if !ZAN_SIMD_BODY_SCALAR && defined(__SSE2__)
#define ZAN_TEXT_HAS_SSE2 1
#include <emmintrin.h>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZAN_TEXT_HAS_AVX2 1
#include <immintrin.h>
// What a function that uses the AVX2 body is compiled for. Lambdas do not take their
// function's target: each names it.
#define ZAN_TEXT_AVX2_TARGET "avx2,bmi,bmi2,popcnt,lzcnt"
#define ZAN_TEXT_AVX2 __attribute__((target(ZAN_TEXT_AVX2_TARGET)))
// A kernel over the AVX2 body: compiled for it, every call inlined, so that no vector passes
// between functions compiled for different processors.
#define ZAN_TEXT_AVX2_KERNEL __attribute__((target(ZAN_TEXT_AVX2_TARGET), flatten))
// A function of the AVX2 body or of its stamp of the block type: inlined into its caller.
#define ZAN_TEXT_AVX2_INLINE __attribute__((always_inline, target(ZAN_TEXT_AVX2_TARGET)))
// The AVX-512 steps (Avx512.h), with byte compression (VBMI2), where the compiler builds them.
#define ZAN_TEXT_HAS_AVX512 1
#define ZAN_TEXT_AVX512_TARGET                                                                     \
  "avx2,bmi,bmi2,popcnt,lzcnt,avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2"
#define ZAN_TEXT_AVX512 __attribute__((target(ZAN_TEXT_AVX512_TARGET)))
#define ZAN_TEXT_AVX512_INLINE __attribute__((always_inline, target(ZAN_TEXT_AVX512_TARGET)))
#define ZAN_TEXT_AVX512_KERNEL __attribute__((target(ZAN_TEXT_AVX512_TARGET), flatten))
// The split's AVX-512 steps count bits in vectors too (VPOPCNTDQ).
#define ZAN_TEXT_AVX512_SPLIT __attribute__((target(ZAN_TEXT_AVX512_TARGET ",avx512vpopcntdq")))
#define ZAN_TEXT_AVX512_SPLIT_INLINE                                                               \
  __attribute__((always_inline, target(ZAN_TEXT_AVX512_TARGET ",avx512vpopcntdq")))
#endif
#endif
#if !ZAN_SIMD_BODY_SCALAR && defined(__ARM_NEON) && defined(__aarch64__)
#define ZAN_TEXT_HAS_NEON 1
#include <arm_neon.h>
#endif

namespace zan::inline ZAN_RT_NS::simd {

/// The bodies of the block type.
enum class EIsa : unsigned char { Scalar = 1, Sse2, Avx2, Neon, Avx512 };

/// The body of the build's 16-byte blocks, which the scanner uses.
#if ZAN_SIMD_BODY_SSE2
inline constexpr EIsa BaseIsa = EIsa::Sse2;
#elif ZAN_SIMD_BODY_NEON
inline constexpr EIsa BaseIsa = EIsa::Neon;
#else
inline constexpr EIsa BaseIsa = EIsa::Scalar;
#endif

/// The name of a body, for reports, tests and ZAN_SIMD.
[[nodiscard]] constexpr const char* IsaName(EIsa Isa) noexcept {
  switch (Isa) {
  case EIsa::Scalar: return "scalar";
  case EIsa::Sse2: return "sse2";
  case EIsa::Avx2: return "avx2";
  case EIsa::Neon: return "neon";
  case EIsa::Avx512: return "avx512";
  }
  return "?";
}

/// The name of the scanner's body.
inline constexpr const char* BlockBody = IsaName(BaseIsa);

// The members of Set in increasing order, worked out from its map.
template <const TCharSet& Set>
inline constexpr auto SetMembers = [] {
  std::array<unsigned char, static_cast<std::size_t>(Set.Count())> Members{};
  std::size_t N = 0;
  for (int C = 0; C < 256; ++C)
    if (Set.Contains(static_cast<unsigned char>(C))) Members[N++] = static_cast<unsigned char>(C);
  return Members;
}();

// The largest K with the codes 0 to K all in Set, or -1: one comparison tests those.
template <const TCharSet& Set>
inline constexpr int LowRunEnd = [] {
  int K = -1;
  while (K < 255 && Set.Contains(static_cast<unsigned char>(K + 1))) ++K;
  return K;
}();

// Whether Set holds every code from 128 on: with a low run below 128, one signed comparison
// tests both.
template <const TCharSet& Set> inline constexpr bool HoldsHighHalf = (Set | NonAsciiChars) == Set;

// The members of Set above its low run (and, with a low run, its high half), each tested by
// a comparison of its own.
template <const TCharSet& Set>
inline constexpr TCharSet HighMembers = [] {
  TCharSet Rest = Set;
  if (LowRunEnd<Set> >= 0)
    Rest = Rest - TCharSet::Range(0, static_cast<unsigned char>(LowRunEnd<Set>));
  if (LowRunEnd<Set> >= 0 && LowRunEnd<Set> < 127 && HoldsHighHalf<Set>)
    Rest = Rest - NonAsciiChars;
  return Rest;
}();

/// One flag per byte of a block of Bytes bytes, as a bit mask: byte k owns the bits
/// k * BitsPerByte up to (k + 1) * BitsPerByte - 1, all set or all clear.
// A mask's functions are always inlined: the JSON encoder asks them inside functions that the
// address sanitizer must not look into, and a call out of such a function into an
// instrumented one trips on the stack it shares.
#define ZAN_TEXT_MASK_FN __attribute__((always_inline))

template <std::size_t Bytes, unsigned PerByte, class TBitsType> class TByteMaskOf {
public:
  using TBits = TBitsType;
  static constexpr unsigned BitsPerByte = PerByte;
  static constexpr std::size_t Size = Bytes;
  static constexpr TBits AllBytes =
      Bytes * PerByte == sizeof(TBits) * 8 ? ~TBits{0} : (TBits{1} << (Bytes * PerByte)) - 1;

  ZAN_TEXT_MASK_FN constexpr explicit TByteMaskOf(TBits Bits) noexcept : FBits(Bits) {}
  // Every byte flagged.
  [[nodiscard]] ZAN_TEXT_MASK_FN static constexpr TByteMaskOf All() noexcept {
    return TByteMaskOf(AllBytes);
  }

  [[nodiscard]] ZAN_TEXT_MASK_FN constexpr bool Any() const noexcept { return FBits != 0; }
  // The bits as they stand.
  [[nodiscard]] ZAN_TEXT_MASK_FN constexpr TBits Bits() const noexcept { return FBits; }
  // The index of the first flagged byte; the mask is not empty.
  [[nodiscard]] ZAN_TEXT_MASK_FN constexpr std::size_t First() const noexcept {
    return static_cast<std::size_t>(std::countr_zero(FBits)) / BitsPerByte;
  }
  // The mask without its first flagged byte; the mask is not empty.
  [[nodiscard]] ZAN_TEXT_MASK_FN constexpr TByteMaskOf DropFirst() const noexcept {
    if constexpr (BitsPerByte == 1) {
      return TByteMaskOf(FBits & (FBits - 1));
    } else {
      const unsigned Shift =
          static_cast<unsigned>(std::countr_zero(FBits)) / BitsPerByte * BitsPerByte;
      return TByteMaskOf(FBits & ~(((TBits{1} << BitsPerByte) - 1) << Shift));
    }
  }
  [[nodiscard]] ZAN_TEXT_MASK_FN constexpr bool Has(std::size_t Byte) const noexcept {
    return ((FBits >> (Byte * BitsPerByte)) & 1u) != 0;
  }
  // Only the flags of bytes 0 to N - 1; N is at most Size.
  [[nodiscard]] ZAN_TEXT_MASK_FN constexpr TByteMaskOf FirstBytes(std::size_t N) const noexcept {
    if constexpr (BitsPerByte * Size < sizeof(TBits) * 8) {
      return TByteMaskOf(FBits & ((TBits{1} << (N * BitsPerByte)) - 1)); // no branch
    } else {
      return N >= Size ? *this : TByteMaskOf(FBits & ((TBits{1} << (N * BitsPerByte)) - 1));
    }
  }
  // The flags of the bytes before the first one flagged in Stop, which is not empty, and of
  // that byte: a mask, not a count, so no shift by a variable amount.
  [[nodiscard]] ZAN_TEXT_MASK_FN constexpr TByteMaskOf UpTo(TByteMaskOf Stop) const noexcept {
    return TByteMaskOf(FBits & (Stop.FBits ^ (Stop.FBits - 1)));
  }
  // Byte k flagged when byte k - 1 is; byte 0 when First is true.
  [[nodiscard]] ZAN_TEXT_MASK_FN constexpr TByteMaskOf Next(bool First) const noexcept {
    return TByteMaskOf(
        ((FBits << BitsPerByte) | (First ? AllBytes & ((TBits{1} << BitsPerByte) - 1) : TBits{0})) &
        AllBytes);
  }
  [[nodiscard]] ZAN_TEXT_MASK_FN constexpr TByteMaskOf operator~() const noexcept {
    return TByteMaskOf(~FBits & AllBytes);
  }
  friend ZAN_TEXT_MASK_FN constexpr TByteMaskOf operator&(TByteMaskOf A, TByteMaskOf B) noexcept {
    return TByteMaskOf(A.FBits & B.FBits);
  }
  friend ZAN_TEXT_MASK_FN constexpr TByteMaskOf operator|(TByteMaskOf A, TByteMaskOf B) noexcept {
    return TByteMaskOf(A.FBits | B.FBits);
  }

private:
  TBits FBits;
};

// A body's functions are always inlined, for the reason the mask's are.
#define ZAN_TEXT_BODY_FN __attribute__((always_inline))

// The vector of one body, and how its comparisons become masks. Each body defines Load,
// Store, Equal, AtMost, LowOrHigh (code at most Limit or from 128 on), Or and Mask; a mask
// has one bit a byte, but the 16-byte NEON mask, which NEON narrows to four bits a byte.
template <std::size_t Width, EIsa Isa> struct TBody;

template <std::size_t Width> struct TBody<Width, EIsa::Scalar> {
  using TMask = TByteMaskOf<Width, 1, std::uint32_t>;
  struct TVector {
    std::array<unsigned char, Width> Bytes;
  };
  using TFlags = std::uint32_t; // bit k for byte k
  ZAN_TEXT_BODY_FN static TVector Load(const char* P) noexcept {
    TVector V;
    std::memcpy(V.Bytes.data(), P, Width);
    return V;
  }
  ZAN_TEXT_BODY_FN static void Store(char* P, const TVector& V) noexcept {
    std::memcpy(P, V.Bytes.data(), Width);
  }
  template <class TTest> static TFlags Each(const TVector& V, TTest Test) noexcept {
    std::uint32_t Bits = 0;
    for (std::size_t K = 0; K < Width; ++K)
      Bits |= static_cast<std::uint32_t>(Test(V.Bytes[K])) << K;
    return Bits;
  }
  ZAN_TEXT_BODY_FN static TFlags Equal(const TVector& V, unsigned char C) noexcept {
    return Each(V, [C](unsigned char B) { return B == C; });
  }
  ZAN_TEXT_BODY_FN static TFlags AtMost(const TVector& V, unsigned char Limit) noexcept {
    return Each(V, [Limit](unsigned char B) { return B <= Limit; });
  }
  ZAN_TEXT_BODY_FN static TFlags LowOrHigh(const TVector& V, unsigned char Limit) noexcept {
    return Each(V, [Limit](unsigned char B) { return B <= Limit || B >= 128; });
  }
  ZAN_TEXT_BODY_FN static TFlags Or(TFlags A, TFlags B) noexcept { return A | B; }
  ZAN_TEXT_BODY_FN static TMask Mask(TFlags F) noexcept { return TMask(F); }
};

#if ZAN_TEXT_HAS_SSE2
template <> struct TBody<16, EIsa::Sse2> {
  using TMask = TByteMaskOf<16, 1, std::uint32_t>;
  using TVector = __m128i;
  using TFlags = __m128i;
  ZAN_TEXT_BODY_FN static TVector Load(const char* P) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
  }
  ZAN_TEXT_BODY_FN static void Store(char* P, TVector V) noexcept {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(P), V);
  }
  ZAN_TEXT_BODY_FN static TFlags Equal(TVector V, unsigned char C) noexcept {
    return _mm_cmpeq_epi8(V, _mm_set1_epi8(static_cast<char>(C)));
  }
  ZAN_TEXT_BODY_FN static TFlags AtMost(TVector V, unsigned char Limit) noexcept {
    return _mm_cmpeq_epi8(_mm_min_epu8(V, _mm_set1_epi8(static_cast<char>(Limit))), V);
  }
  // As signed bytes the codes from 128 on are below every code under 128.
  ZAN_TEXT_BODY_FN static TFlags LowOrHigh(TVector V, unsigned char Limit) noexcept {
    return _mm_cmplt_epi8(V, _mm_set1_epi8(static_cast<char>(Limit + 1)));
  }
  ZAN_TEXT_BODY_FN static TFlags Or(TFlags A, TFlags B) noexcept { return _mm_or_si128(A, B); }
  ZAN_TEXT_BODY_FN static TMask Mask(TFlags F) noexcept {
    return TMask(static_cast<std::uint32_t>(_mm_movemask_epi8(F)));
  }
};
#endif

#if ZAN_TEXT_HAS_AVX2
template <> struct TBody<32, EIsa::Avx2> {
  using TMask = TByteMaskOf<32, 1, std::uint32_t>;
  using TVector = __m256i;
  using TFlags = __m256i;
  ZAN_TEXT_AVX2_INLINE static TVector Load(const char* P) noexcept {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P));
  }
  ZAN_TEXT_AVX2_INLINE static void Store(char* P, TVector V) noexcept {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(P), V);
  }
  ZAN_TEXT_AVX2_INLINE static TFlags Equal(TVector V, unsigned char C) noexcept {
    return _mm256_cmpeq_epi8(V, _mm256_set1_epi8(static_cast<char>(C)));
  }
  ZAN_TEXT_AVX2_INLINE static TFlags AtMost(TVector V, unsigned char Limit) noexcept {
    return _mm256_cmpeq_epi8(_mm256_min_epu8(V, _mm256_set1_epi8(static_cast<char>(Limit))), V);
  }
  ZAN_TEXT_AVX2_INLINE static TFlags LowOrHigh(TVector V, unsigned char Limit) noexcept {
    return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(Limit + 1)), V);
  }
  ZAN_TEXT_AVX2_INLINE static TFlags Or(TFlags A, TFlags B) noexcept {
    return _mm256_or_si256(A, B);
  }
  ZAN_TEXT_AVX2_INLINE static TMask Mask(TFlags F) noexcept {
    return TMask(static_cast<std::uint32_t>(_mm256_movemask_epi8(F)));
  }
};
#endif

#if ZAN_TEXT_HAS_NEON
template <> struct TBody<16, EIsa::Neon> {
  using TMask = TByteMaskOf<16, 4, std::uint64_t>; // NEON narrows a comparison to four bits a byte
  using TVector = uint8x16_t;
  using TFlags = uint8x16_t;
  ZAN_TEXT_BODY_FN static TVector Load(const char* P) noexcept {
    return vld1q_u8(reinterpret_cast<const std::uint8_t*>(P));
  }
  ZAN_TEXT_BODY_FN static void Store(char* P, TVector V) noexcept {
    vst1q_u8(reinterpret_cast<std::uint8_t*>(P), V);
  }
  ZAN_TEXT_BODY_FN static TFlags Equal(TVector V, unsigned char C) noexcept {
    return vceqq_u8(V, vdupq_n_u8(C));
  }
  ZAN_TEXT_BODY_FN static TFlags AtMost(TVector V, unsigned char Limit) noexcept {
    return vcleq_u8(V, vdupq_n_u8(Limit));
  }
  ZAN_TEXT_BODY_FN static TFlags LowOrHigh(TVector V, unsigned char Limit) noexcept {
    return vcltq_s8(vreinterpretq_s8_u8(V), vdupq_n_s8(static_cast<std::int8_t>(Limit + 1)));
  }
  ZAN_TEXT_BODY_FN static TFlags Or(TFlags A, TFlags B) noexcept { return vorrq_u8(A, B); }
  ZAN_TEXT_BODY_FN static TMask Mask(TFlags F) noexcept {
    const uint8x8_t Narrow = vshrn_n_u16(vreinterpretq_u16_u8(F), 4);
    return TMask(vget_lane_u64(vreinterpret_u64_u8(Narrow), 0));
  }
};
#endif

// 32 bytes as two 16-byte halves of a body, with a mask of one bit a byte.
template <EIsa Isa> struct TPairBody {
  using THalf = TBody<16, Isa>;
  using TMask = TByteMaskOf<32, 1, std::uint32_t>;
  struct TVector {
    typename THalf::TVector Low, High;
  };
  struct TFlags {
    typename THalf::TFlags Low, High;
  };
  ZAN_TEXT_BODY_FN static TVector Load(const char* P) noexcept {
    return {THalf::Load(P), THalf::Load(P + 16)};
  }
  ZAN_TEXT_BODY_FN static void Store(char* P, const TVector& V) noexcept {
    THalf::Store(P, V.Low);
    THalf::Store(P + 16, V.High);
  }
  ZAN_TEXT_BODY_FN static TFlags Equal(const TVector& V, unsigned char C) noexcept {
    return {THalf::Equal(V.Low, C), THalf::Equal(V.High, C)};
  }
  ZAN_TEXT_BODY_FN static TFlags AtMost(const TVector& V, unsigned char Limit) noexcept {
    return {THalf::AtMost(V.Low, Limit), THalf::AtMost(V.High, Limit)};
  }
  ZAN_TEXT_BODY_FN static TFlags LowOrHigh(const TVector& V, unsigned char Limit) noexcept {
    return {THalf::LowOrHigh(V.Low, Limit), THalf::LowOrHigh(V.High, Limit)};
  }
  ZAN_TEXT_BODY_FN static TFlags Or(const TFlags& A, const TFlags& B) noexcept {
    return {THalf::Or(A.Low, B.Low), THalf::Or(A.High, B.High)};
  }
  ZAN_TEXT_BODY_FN static TMask Mask(const TFlags& F) noexcept {
#if ZAN_TEXT_HAS_NEON
    if constexpr (Isa == EIsa::Neon) {
      // One bit a byte: each byte's weight, summed pairwise three times.
      static constexpr std::uint8_t Weights[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                   1, 2, 4, 8, 16, 32, 64, 128};
      const uint8x16_t W = vld1q_u8(Weights);
      uint8x16_t S = vpaddq_u8(vandq_u8(F.Low, W), vandq_u8(F.High, W));
      S = vpaddq_u8(S, S);
      S = vpaddq_u8(S, S);
      return TMask(vgetq_lane_u32(vreinterpretq_u32_u8(S), 0));
    } else
#endif
    {
      return TMask(static_cast<std::uint32_t>(THalf::Mask(F.Low).Bits()) |
                   static_cast<std::uint32_t>(THalf::Mask(F.High).Bits()) << 16);
    }
  }
};
#if ZAN_TEXT_HAS_SSE2
template <> struct TBody<32, EIsa::Sse2> : TPairBody<EIsa::Sse2> {};
#endif
#if ZAN_TEXT_HAS_NEON
template <> struct TBody<32, EIsa::Neon> : TPairBody<EIsa::Neon> {};
#endif

// The block and its flags: the portable stamp for the bodies every function of the build can
// run, an AVX2 stamp whose functions are compiled for AVX2 (detail/BlockOf.inc).
#define ZAN_TEXT_STAMPED "BlockOf.inc"
#include "detail/Stamps.inc"

#if ZAN_TEXT_HAS_AVX2
template <std::size_t Width, EIsa Isa>
using TBlockOf = std::conditional_t<Isa == EIsa::Avx2, avx2::TBlockOf<Width, Isa>,
                                    portable::TBlockOf<Width, Isa>>;
#else
template <std::size_t Width, EIsa Isa> using TBlockOf = portable::TBlockOf<Width, Isa>;
#endif

/// The scanner's block: sixteen bytes in the build's body.
using TBlock = TBlockOf<16, BaseIsa>;
using TByteFlags = TBlock::TFlags;
using TByteMask = TBlock::TMask;

} // namespace zan::inline ZAN_RT_NS::simd
