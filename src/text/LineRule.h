#pragma once

// The line rule, written once as its kernels: CR LF, LF or a lone CR ends a line, and in the
// text the component scans every line is followed by CR LF; a NUL ends that text. A line's
// start is the position right after its predecessor's LF.
//
// - FindLineBreak: the next CR or LF.
// - ConvertLines: bytes to the scanned text, a piece at a time, stopping at a NUL, writing
//   the start of each line after a break (the core's line-end adapter).
// - SplitLines: a whole text to lines each followed by CR LF, NUL bytes kept, with the end
//   of each line (the framework's line store).
// - NextLineBreak: the line breaks of a text already converted, for the locator.
//
// The kernels take the body Isa.h chose; every body gives the same bytes.

#include "Avx512.h"
#include "Block.h"
#include "CharClasses.h"
#include "Isa.h"
#include "Namespace.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zan::inline ZAN_RT_NS::simd {

/// Index of the first CR or LF in Text at or after From, or Text.size(). Sixteen bytes at a
/// time, so that short lines and long ones both cost little more than the bytes they hold.
inline std::size_t FindLineBreak(std::string_view Text, std::size_t From) noexcept {
  const char* const P = Text.data();
  const std::size_t N = Text.size();
  std::size_t I = From;
  if constexpr (BaseIsa != EIsa::Scalar) {
    for (; I + TBlock::Size <= N; I += TBlock::Size)
      if (const TByteMask M = TBlock::Load(P + I).MaskOf<LineBreakChars>(); M.Any())
        return I + M.First();
  }
  for (; I < N; ++I)
    if (P[I] == '\r' || P[I] == '\n') return I;
  return N;
}

// ---------------------------------------------------------------------------------------------
// ConvertLines

/// Where a conversion stands between pieces.
struct TConvertState {
  bool PendingCr = false; ///< the last byte converted was a CR
};

// ---------------------------------------------------------------------------------------------
// SplitLines

/// Where the split of a text stands: Out + I is where byte I of the text goes (every line end
/// before it that is not CR LF has grown by one byte, so Out moves on by one for each), and
/// Ends[0 .. Count) are the line ends found, as offsets from Base just past each CR LF. The
/// block kernel runs while the text has 128 bytes left from I and the room left covers one
/// block's worst case (SplitBlockRoom bytes, SplitBlockLines ends); the caller splits the rest.
struct TSplitState {
  const char* P;
  std::size_t N;
  char* Base;
  char* Out;
  char* Limit;
  std::uint32_t* Ends;
  std::size_t Count;
  std::size_t EndsCapacity;
  std::size_t I;
  std::uint64_t CrBefore; // bit 0: the byte before I is a CR
};

/// Room a block of the split needs: 64 bytes copied, up to 64 gained, and the copy of a
/// block's rest (64 bytes) from its last line end; up to 64 line ends and the entries written
/// always.
inline constexpr std::size_t SplitBlockRoom = 256;
inline constexpr std::size_t SplitBlockLines = 80;

namespace detail {

// The text is read once, from memory rather than from a cache when it is large, and the
// processor's own prefetch comes too late for a block loop this short: the kernel asks for
// the text well ahead. A prefetch never faults, so it may point past the text's end.
constexpr std::uintptr_t PrefetchAhead = 4096;

// The line ends of a block of 64 bytes at P from its CR and LF bits: Lone, those that are not
// CR LF and gain a byte (CR before a lone LF, LF after a lone CR); Last, the last byte of
// each. A CR LF may straddle the block's edges.
struct TBlockEnds {
  std::uint64_t Cr, Lone, Last;
};
[[gnu::always_inline]] inline TBlockEnds
BlockEnds(const char* P, std::uint64_t Cr, std::uint64_t Lf, std::uint64_t& CrBefore) noexcept {
  const std::uint64_t CrOfCrLf = Cr & (Lf >> 1 | static_cast<std::uint64_t>(P[64] == '\n') << 63);
  const std::uint64_t LfOfCrLf = Lf & (Cr << 1 | CrBefore);
  CrBefore = Cr >> 63;
  const std::uint64_t LoneCr = Cr & ~CrOfCrLf;
  return {Cr, LoneCr | (Lf & ~LfOfCrLf), Lf | LoneCr};
}

// The kernels' bodies, once portable and once for AVX2 (see Block.h).
namespace portable {
#define ZAN_TEXT_FN [[gnu::always_inline]] inline
#define ZAN_TEXT_LAMBDA __attribute__((always_inline))
#include "detail/LineKernels.inc"
#undef ZAN_TEXT_FN
#undef ZAN_TEXT_LAMBDA
} // namespace portable
#if ZAN_TEXT_HAS_AVX2
namespace avx2 {
#define ZAN_TEXT_FN ZAN_TEXT_AVX2_INLINE inline
#define ZAN_TEXT_LAMBDA ZAN_TEXT_AVX2_INLINE
#include "detail/LineKernels.inc"
#undef ZAN_TEXT_FN
#undef ZAN_TEXT_LAMBDA
} // namespace avx2
#endif

#if ZAN_TEXT_HAS_SSE2
[[gnu::noinline]] inline void SplitSse2(TSplitState& S) noexcept {
  portable::SplitSteps<TBlockOf<32, EIsa::Sse2>>(S);
}
#endif
#if ZAN_TEXT_HAS_AVX2
[[gnu::noinline]] ZAN_TEXT_AVX2_KERNEL inline void SplitAvx2(TSplitState& S) noexcept {
  avx2::SplitSteps<TBlockOf<32, EIsa::Avx2>>(S);
}
#endif
#if ZAN_TEXT_HAS_NEON
[[gnu::noinline]] inline void SplitNeon(TSplitState& S) noexcept {
  portable::SplitSteps<TBlockOf<32, EIsa::Neon>>(S);
}
#endif

} // namespace detail

// ---------------------------------------------------------------------------------------------
// ConvertLines (entries)

namespace detail {

// A step of no bytes: the byte loop alone.
struct TNoStep {
  static constexpr std::size_t Size = 0;
};

template <bool Record>
inline const char* ConvertScalar(const char* P, const char* End, char*& To, std::int64_t ToPos,
                                 std::int64_t*& Starts, bool AfterCr) noexcept {
  return portable::ConvertSteps<TNoStep, Record>(P, End, To, ToPos, Starts, AfterCr);
}
#if ZAN_TEXT_HAS_SSE2
template <bool Record>
[[gnu::noinline]] inline const char* ConvertSse2(const char* P, const char* End, char*& To,
                                                 std::int64_t ToPos, std::int64_t*& Starts,
                                                 bool AfterCr) noexcept {
  return portable::ConvertSteps<TBlockOf<32, EIsa::Sse2>, Record>(P, End, To, ToPos, Starts,
                                                                  AfterCr);
}
#endif
#if ZAN_TEXT_HAS_AVX2
template <bool Record>
[[gnu::noinline]] ZAN_TEXT_AVX2_KERNEL inline const char*
ConvertAvx2(const char* P, const char* End, char*& To, std::int64_t ToPos, std::int64_t*& Starts,
            bool AfterCr) noexcept {
  return avx2::ConvertSteps<TBlockOf<32, EIsa::Avx2>, Record>(P, End, To, ToPos, Starts, AfterCr);
}
#endif
#if ZAN_TEXT_HAS_AVX512
// The AVX-512 steps while a step holds no NUL, then the AVX2 blocks.
template <bool Record>
[[gnu::noinline]] ZAN_TEXT_AVX512_KERNEL inline const char*
ConvertAvx512(const char* P, const char* End, char*& To, std::int64_t ToPos, std::int64_t*& Starts,
              bool AfterCr) noexcept {
  char* const Out = To;
  avx512::ConvertSteps<Record>(P, End, To, Out, ToPos, Starts, AfterCr);
  return avx2::ConvertSteps<TBlockOf<32, EIsa::Avx2>, Record>(P, End, To, ToPos + (To - Out),
                                                              Starts, AfterCr);
}
#endif
#if ZAN_TEXT_HAS_NEON
template <bool Record>
[[gnu::noinline]] inline const char* ConvertNeon(const char* P, const char* End, char*& To,
                                                 std::int64_t ToPos, std::int64_t*& Starts,
                                                 bool AfterCr) noexcept {
  return portable::ConvertSteps<TBlockOf<32, EIsa::Neon>, Record>(P, End, To, ToPos, Starts,
                                                                  AfterCr);
}
#endif

} // namespace detail

/// The room ConvertLines needs at Out for Count bytes: a line break may become two.
[[nodiscard]] constexpr std::size_t ConvertLinesRoom(std::size_t Count) noexcept {
  return 2 * Count + 16;
}

/// Writes the scanned text of Bytes, the next bytes of the input, at Out, which has room for
/// ConvertLinesRoom(Bytes.size()) bytes; advances Out past it. Returns where the text stops:
/// Bytes' end, or its first NUL (then nothing after it is written). With Record, writes at
/// Starts, which has room for Bytes.size() values, the position of the line after each line
/// break written, Out being at position OutPos of the text, and advances Starts past them.
template <bool Record>
inline const char* ConvertLines(std::string_view Bytes, char*& Out, std::int64_t OutPos,
                                std::int64_t*& Starts, TConvertState& State) noexcept {
  const char* const P = Bytes.data();
  const char* const End = P + Bytes.size();
  const char* Stop;
  switch (WideIsa()) {
#if ZAN_TEXT_HAS_AVX512
  case EIsa::Avx512:
    Stop = detail::ConvertAvx512<Record>(P, End, Out, OutPos, Starts, State.PendingCr);
    break;
#endif
#if ZAN_TEXT_HAS_AVX2
  case EIsa::Avx2:
    Stop = detail::ConvertAvx2<Record>(P, End, Out, OutPos, Starts, State.PendingCr);
    break;
#endif
#if ZAN_TEXT_HAS_SSE2
  case EIsa::Sse2:
    Stop = detail::ConvertSse2<Record>(P, End, Out, OutPos, Starts, State.PendingCr);
    break;
#endif
#if ZAN_TEXT_HAS_NEON
  case EIsa::Neon:
    Stop = detail::ConvertNeon<Record>(P, End, Out, OutPos, Starts, State.PendingCr);
    break;
#endif
  default:
    Stop = detail::ConvertScalar<Record>(P, End, Out, OutPos, Starts, State.PendingCr);
    break;
  }
  if (Stop != P) State.PendingCr = Stop[-1] == '\r';
  return Stop;
}

/// Splits blocks of the text while each fits (see TSplitState); false when the body is the
/// plain one, which leaves the whole text to the caller's byte loop.
inline bool SplitLineBlocks([[maybe_unused]] TSplitState& S) noexcept {
  switch (WideIsa()) {
#if ZAN_TEXT_HAS_AVX2
  case EIsa::Avx512: // the split has no AVX-512 steps: the AVX2 blocks
  case EIsa::Avx2: detail::SplitAvx2(S); return true;
#endif
#if ZAN_TEXT_HAS_SSE2
  case EIsa::Sse2: detail::SplitSse2(S); return true;
#endif
#if ZAN_TEXT_HAS_NEON
  case EIsa::Neon: detail::SplitNeon(S); return true;
#endif
  default: return false;
  }
}

// ---------------------------------------------------------------------------------------------
// NextLineBreak

/// The line breaks of a converted text 32 bytes at a time: the mask of CR and LF among the
/// Count (at most 32) bytes from P, reading none past P + Count.
[[nodiscard]] inline std::uint32_t LineBreaksAt(const char* P, std::size_t Count) noexcept {
  using TStep = TBlockOf<32, BaseIsa>;
  if (Count >= 32) return TStep::Load(P).MaskOf<LineBreakChars>().Bits();
  return TStep::LoadShort(P, Count).MaskOf<LineBreakChars>().Bits() & ((1u << Count) - 1);
}

} // namespace zan::inline ZAN_RT_NS::simd
