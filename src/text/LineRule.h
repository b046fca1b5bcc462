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
#define ZAN_TEXT_STAMPED "LineKernels.inc"
#include "detail/Stamps.inc"

#if ZAN_TEXT_HAS_AVX512
/// The split's AVX-512 steps (with VPOPCNTDQ): a block of 64 bytes takes no branch that
/// depends on where its line ends are. The lines' bytes are spread to their places with the
/// gained bytes between them, half a block at a time, and the line ends' entries are written
/// sixteen at a time. Bit I of a half's mask in twice the width stands for its byte I (odd
/// bit) and for a byte gained before it (even bit), so that picking bits out of it gives where
/// each byte goes. The one branch is on the kind of line ends: a text ended by LF alone (no
/// CR) or by CR LF alone takes one side block after block, and only a text that mixes them
/// pays for the general form.
[[gnu::noinline]] ZAN_TEXT_AVX512_SPLIT inline void SplitAvx512(TSplitState& State) noexcept {
  const char* const P = State.P;
  const char* Src = P + State.I;
  const char* const SrcLast = P + State.N - 128;
  char* Dst = State.Out + State.I;
  char* const DstLast = State.Limit - SplitBlockRoom;
  char* const Base = State.Base;
  std::uint32_t* Ends = State.Ends + State.Count;
  std::uint32_t* const EndsLast = State.Ends + State.EndsCapacity - SplitBlockLines;
  std::uint64_t CrBefore = State.CrBefore;
  const __m512i CrV = _mm512_set1_epi8('\r'), LfV = _mm512_set1_epi8('\n');
  alignas(64) static constexpr char IotaBytes[64] = {
      0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
      22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
      44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
  const __m512i Iota = _mm512_load_si512(IotaBytes);
  // Lane K: the first K + 1 line ends.
  const __m512i Prefixes = _mm512_setr_epi32(0x1, 0x3, 0x7, 0xF, 0x1F, 0x3F, 0x7F, 0xFF, 0x1FF,
                                             0x3FF, 0x7FF, 0xFFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF);
  const __m512i Steps = _mm512_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  constexpr std::uint64_t Odd = 0xAAAAAAAAAAAAAAAAu, Even = 0x5555555555555555u;
  // Half a block, 32 bytes at From with bit I of Gains set when a byte is gained before byte
  // I (a CR before a lone LF, of GainsLf an LF after a lone CR), written to To; returns
  // the bytes written.
  const auto Half = [&](const char* From, char* To, std::uint64_t Gains,
                        std::uint64_t GainsLf) ZAN_TEXT_AVX512_SPLIT_INLINE {
    const std::uint64_t Slots = Odd | _pdep_u64(Gains, Even);
    const __m512i V = _mm512_loadu_si512(From);
    __m512i Out = _mm512_mask_expand_epi8(CrV, _pext_u64(Odd, Slots), V);
    if (GainsLf != 0)
      Out = _mm512_mask_mov_epi8(Out, _pext_u64(_pdep_u64(GainsLf, Even), Slots), LfV);
    _mm512_storeu_si512(To, Out);
    return 32 + static_cast<std::size_t>(_mm_popcnt_u64(Gains));
  };
  // The entries of the line ends whose last bytes are the bits of Last: Add (lane K) is added
  // to the place of line end K's last byte.
  const auto WriteEnds = [&](std::uint64_t Last, __m512i Add) ZAN_TEXT_AVX512_SPLIT_INLINE {
    const __m512i At = _mm512_maskz_compress_epi8(Last, Iota);
    _mm512_storeu_si512(
        Ends,
        _mm512_add_epi32(
            _mm512_maskz_cvtepu8_epi32(0xFFFF, _mm512_maskz_extracti32x4_epi32(0xF, At, 0)), Add));
    return static_cast<std::size_t>(_mm_popcnt_u64(Last));
  };
  // Past the sixteenth line end, one at a time: line end K ends at B + 1, moved on by the
  // lone ones up to its last byte B.
  const auto WriteRest = [&](std::uint64_t Last, std::uint64_t Lone,
                             std::uint32_t First) ZAN_TEXT_AVX512_SPLIT_INLINE {
    Last &= ~_pdep_u64(0xFFFF, Last);
    for (std::size_t K = 16; Last != 0; ++K, Last = _blsr_u64(Last)) {
      const std::uint64_t B = _tzcnt_u64(Last);
      Ends[K] = First + static_cast<std::uint32_t>(B + _mm_popcnt_u64(_bzhi_u64(Lone, B + 1)));
    }
  };
  while (Src <= SrcLast && Dst <= DstLast && Ends <= EndsLast) {
    __builtin_prefetch(
        reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(Src) + PrefetchAhead));
    const __m512i V = _mm512_loadu_si512(Src);
    const std::uint64_t Cr = _mm512_cmpeq_epi8_mask(V, CrV);
    const std::uint64_t Lf = _mm512_cmpeq_epi8_mask(V, LfV);
    const auto First = static_cast<std::uint32_t>(Dst + 1 - Base);
    const __m512i FirstV = _mm512_set1_epi32(static_cast<int>(First));
    if ((Cr | CrBefore) == 0) {
      // Every LF a line end that gains the CR before it: line end K is moved on by K + 1.
      const std::size_t Lines = WriteEnds(Lf, _mm512_add_epi32(FirstV, Steps));
      if (Lines > 16) [[unlikely]]
        WriteRest(Lf, Lf, First);
      Ends += Lines;
      const std::size_t Low = Half(Src, Dst, Lf & 0xFFFFFFFFu, 0);
      Dst += Low + Half(Src + 32, Dst + Low, Lf >> 32, 0);
      Src += 64;
      continue;
    }
    const TBlockEnds E = BlockEnds(Src, Cr, Lf, CrBefore);
    if (E.Lone == 0) {
      // CR LF alone: the bytes stay where they are.
      const std::size_t Lines = WriteEnds(E.Last, FirstV);
      if (Lines > 16) [[unlikely]]
        WriteRest(E.Last, 0, First);
      Ends += Lines;
      _mm512_storeu_si512(Dst, V);
      Src += 64;
      Dst += 64;
      continue;
    }
    // Line end K is moved on by the lone ones up to it.
    const __m512i Lone = _mm512_popcnt_epi32(
        _mm512_and_si512(_mm512_set1_epi32(static_cast<int>(_pext_u64(E.Lone, E.Last))), Prefixes));
    const std::size_t Lines = WriteEnds(E.Last, _mm512_add_epi32(FirstV, Lone));
    if (Lines > 16) [[unlikely]]
      WriteRest(E.Last, E.Lone, First);
    Ends += Lines;
    // Gained before byte I: I is a lone LF, or I - 1 a lone CR; a lone CR as the last byte
    // gains its LF past the block, written always and overwritten by what comes next when
    // there is none.
    const std::uint64_t LoneCr = E.Lone & Cr;
    const std::uint64_t GainsLf = LoneCr << 1;
    const std::uint64_t Gains = (E.Lone & ~Cr) | GainsLf;
    const std::size_t Low = Half(Src, Dst, Gains & 0xFFFFFFFFu, GainsLf & 0xFFFFFFFFu);
    const std::size_t High = Half(Src + 32, Dst + Low, Gains >> 32, GainsLf >> 32);
    Dst[Low + High] = '\n';
    Dst += Low + High + (LoneCr >> 63);
    Src += 64;
  }
  State.I = static_cast<std::size_t>(Src - P);
  State.Out = Dst - State.I;
  State.Count = static_cast<std::size_t>(Ends - State.Ends);
  State.CrBefore = CrBefore;
}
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
#if ZAN_TEXT_HAS_AVX512
  case EIsa::Avx512: detail::SplitAvx512(S); return true;
#endif
#if ZAN_TEXT_HAS_AVX2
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
