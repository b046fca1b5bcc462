#pragma once

// Sixteen bytes of the text at a time: one block type with an SSE2, a NEON and a plain C++
// body, and the questions the searches ask of it. Each set a block is compared with is one of
// the character sets of CharClasses.h; its members are worked out from the map at compile time.
//
// The body is chosen by the build (ZAN_SIMD, see cmake/ZanSimd.cmake): ZAN_SIMD_SCALAR,
// ZAN_SIMD_SSE2 or ZAN_SIMD_NEON, or, with none of them, by the target: SSE2 on x86-64, NEON
// on AArch64, plain C++ elsewhere. All bodies give the same answers.

#include "CharClasses.h"
#include "Namespace.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

#if ZAN_SIMD_BODY_SSE2
#include <emmintrin.h>
#elif ZAN_SIMD_BODY_NEON
#include <arm_neon.h>
#endif

namespace zan::inline ZAN_RT_NS::simd {

// The name of the body in use, for reports and tests.
#if ZAN_SIMD_BODY_SSE2
inline constexpr const char* BlockBody = "sse2";
#elif ZAN_SIMD_BODY_NEON
inline constexpr const char* BlockBody = "neon";
#else
inline constexpr const char* BlockBody = "scalar";
#endif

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

// The members of Set above its low run, each tested by a comparison of its own.
template <const TCharSet& Set>
inline constexpr TCharSet HighMembers =
    LowRunEnd<Set> < 0 ? Set : Set - TCharSet::Range(0, static_cast<unsigned char>(LowRunEnd<Set>));

// One flag per byte of a block, as a bit mask: byte k owns the bits k * BitsPerByte up to
// (k + 1) * BitsPerByte - 1, all set or all clear.
class TByteMask {
public:
#if ZAN_SIMD_BODY_NEON
  using TBits = std::uint64_t; // NEON narrows a comparison to four bits a byte
  static constexpr unsigned BitsPerByte = 4;
#else
  using TBits = std::uint32_t;
  static constexpr unsigned BitsPerByte = 1;
#endif
  static constexpr TBits AllBytes = BitsPerByte == 4 ? ~TBits{0} : TBits{0xFFFF};

  constexpr explicit TByteMask(TBits Bits) noexcept : FBits(Bits) {}
  // Every byte flagged.
  [[nodiscard]] static constexpr TByteMask All() noexcept {
    return TByteMask(AllBytes);
  }

  [[nodiscard]] constexpr bool Any() const noexcept {
    return FBits != 0;
  }
  // The index of the first flagged byte; the mask is not empty.
  [[nodiscard]] constexpr std::size_t First() const noexcept {
    return static_cast<std::size_t>(std::countr_zero(FBits)) / BitsPerByte;
  }
  // The mask without its first flagged byte; the mask is not empty.
  [[nodiscard]] constexpr TByteMask DropFirst() const noexcept {
    if constexpr (BitsPerByte == 1) {
      return TByteMask(FBits & (FBits - 1));
    } else {
      const unsigned Shift =
          static_cast<unsigned>(std::countr_zero(FBits)) / BitsPerByte * BitsPerByte;
      return TByteMask(FBits & ~(((TBits{1} << BitsPerByte) - 1) << Shift));
    }
  }
  [[nodiscard]] constexpr bool Has(std::size_t Byte) const noexcept {
    return ((FBits >> (Byte * BitsPerByte)) & 1u) != 0;
  }
  // Only the flags of bytes 0 to N - 1; N is at most 16.
  [[nodiscard]] constexpr TByteMask FirstBytes(std::size_t N) const noexcept {
    if constexpr (BitsPerByte * 16 < sizeof(TBits) * 8) {
      return TByteMask(FBits & ((TBits{1} << (N * BitsPerByte)) - 1)); // no branch
    } else {
      return N >= 16 ? *this : TByteMask(FBits & ((TBits{1} << (N * BitsPerByte)) - 1));
    }
  }
  // The flags of the bytes before the first one flagged in Stop, which is not empty, and of
  // that byte: a mask, not a count, so no shift by a variable amount.
  [[nodiscard]] constexpr TByteMask UpTo(TByteMask Stop) const noexcept {
    return TByteMask(FBits & (Stop.FBits ^ (Stop.FBits - 1)));
  }
  // Byte k flagged when byte k - 1 is; byte 0 when First is true.
  [[nodiscard]] constexpr TByteMask Next(bool First) const noexcept {
    return TByteMask(
        ((FBits << BitsPerByte) | (First ? AllBytes & ((TBits{1} << BitsPerByte) - 1) : TBits{0})) &
        AllBytes);
  }
  [[nodiscard]] constexpr TByteMask operator~() const noexcept {
    return TByteMask(~FBits & AllBytes);
  }
  friend constexpr TByteMask operator&(TByteMask A, TByteMask B) noexcept {
    return TByteMask(A.FBits & B.FBits);
  }
  friend constexpr TByteMask operator|(TByteMask A, TByteMask B) noexcept {
    return TByteMask(A.FBits | B.FBits);
  }

private:
  TBits FBits;
};

// The outcome of comparing each byte of a block, in the processor's form until Mask.
class TByteFlags {
public:
#if ZAN_SIMD_BODY_SSE2
  using TVector = __m128i;
#elif ZAN_SIMD_BODY_NEON
  using TVector = uint8x16_t;
#else
  using TVector = std::uint32_t; // bit k for byte k
#endif
  explicit TByteFlags(TVector V) noexcept : FV(V) {}

  [[nodiscard]] TByteMask Mask() const noexcept {
#if ZAN_SIMD_BODY_SSE2
    return TByteMask(static_cast<std::uint32_t>(_mm_movemask_epi8(FV)));
#elif ZAN_SIMD_BODY_NEON
    const uint8x8_t Narrow = vshrn_n_u16(vreinterpretq_u16_u8(FV), 4);
    return TByteMask(vget_lane_u64(vreinterpret_u64_u8(Narrow), 0));
#else
    return TByteMask(FV);
#endif
  }
  friend TByteFlags operator|(TByteFlags A, TByteFlags B) noexcept {
#if ZAN_SIMD_BODY_SSE2
    return TByteFlags(_mm_or_si128(A.FV, B.FV));
#elif ZAN_SIMD_BODY_NEON
    return TByteFlags(vorrq_u8(A.FV, B.FV));
#else
    return TByteFlags(A.FV | B.FV);
#endif
  }

private:
  TVector FV;
};

// Sixteen bytes of the text.
class TBlock {
public:
  static constexpr std::size_t Size = 16;

  // The sixteen bytes from P on, all readable.
  [[nodiscard]] static TBlock Load(const char* P) noexcept {
#if ZAN_SIMD_BODY_SSE2
    return TBlock(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P)));
#elif ZAN_SIMD_BODY_NEON
    return TBlock(vld1q_u8(reinterpret_cast<const std::uint8_t*>(P)));
#else
    TBlock B;
    std::memcpy(B.FBytes.data(), P, Size);
    return B;
#endif
  }
  // The N < 16 bytes from P on, the rest zero bytes (which the caller's mask leaves out).
  [[nodiscard]] static TBlock LoadShort(const char* P, std::size_t N) noexcept {
    alignas(16) char Bytes[Size] = {};
    if (N != 0) std::memcpy(Bytes, P, N);
    return Load(Bytes);
  }

  // The bytes equal to C.
  [[nodiscard]] TByteFlags Equal(unsigned char C) const noexcept {
#if ZAN_SIMD_BODY_SSE2
    return TByteFlags(_mm_cmpeq_epi8(FV, _mm_set1_epi8(static_cast<char>(C))));
#elif ZAN_SIMD_BODY_NEON
    return TByteFlags(vceqq_u8(FV, vdupq_n_u8(C)));
#else
    std::uint32_t Bits = 0;
    for (std::size_t K = 0; K < Size; ++K) Bits |= static_cast<std::uint32_t>(FBytes[K] == C) << K;
    return TByteFlags(Bits);
#endif
  }
  // The bytes of code Limit or lower.
  [[nodiscard]] TByteFlags AtMost(unsigned char Limit) const noexcept {
#if ZAN_SIMD_BODY_SSE2
    return TByteFlags(
        _mm_cmpeq_epi8(_mm_min_epu8(FV, _mm_set1_epi8(static_cast<char>(Limit))), FV));
#elif ZAN_SIMD_BODY_NEON
    return TByteFlags(vcleq_u8(FV, vdupq_n_u8(Limit)));
#else
    std::uint32_t Bits = 0;
    for (std::size_t K = 0; K < Size; ++K)
      Bits |= static_cast<std::uint32_t>(FBytes[K] <= Limit) << K;
    return TByteFlags(Bits);
#endif
  }
  // The bytes that are members of Set.
  template <const TCharSet& Set> [[nodiscard]] TByteFlags In() const noexcept {
    static_assert(Set.Count() > 0, "a block is compared with a set that has members");
    constexpr int Low = LowRunEnd<Set>;
    if constexpr (Low >= 1 && HighMembers<Set>.Count() == 0) {
      return AtMost(static_cast<unsigned char>(Low));
    } else if constexpr (Low >= 1) {
      return AtMost(static_cast<unsigned char>(Low)) | In<HighMembers<Set>>();
    } else {
      return [this]<std::size_t... I>(std::index_sequence<I...>) {
        return (Equal(SetMembers<Set>[I]) | ...);
      }
      (std::make_index_sequence<SetMembers<Set>.size()>());
    }
  }

private:
#if ZAN_SIMD_BODY_SCALAR
  TBlock() = default;
  std::array<unsigned char, Size> FBytes;
#else
  explicit TBlock(TByteFlags::TVector V) noexcept : FV(V) {}
  TByteFlags::TVector FV;
#endif
};

} // namespace zan::inline ZAN_RT_NS::simd
