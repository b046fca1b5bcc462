#include "LineStore.h"

#include "LineSplitKernels.h"

// The block kernels follow the build's choice of path: a scalar build takes the byte loop.
#if defined(__SSE2__) && !defined(ZAN_SIMD_SCALAR)
#define ZAN_SPLIT_SSE2 1
#include <emmintrin.h>
#endif
#if defined(ZAN_SPLIT_SSE2) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zan::inline ZAN_RT_NS {

namespace {

// Gaps smaller than this are never worth a compaction.
constexpr std::size_t MinGapToCompact = 4096;

bool Inside(const char* P, const char* Begin, std::size_t Size) noexcept {
  // std::less gives a total order also for pointers into different objects.
  const std::less<const char*> Less;
  return Begin != nullptr && !Less(P, Begin) && Less(P, Begin + Size);
}

} // namespace

void TLineStore::ReadRecord(std::uint64_t At, std::uint64_t& Offset,
                            std::uint64_t& Length) const noexcept {
  std::memcpy(&Offset, FBytes.Data() + At, sizeof Offset);
  std::memcpy(&Length, FBytes.Data() + At + sizeof Offset, sizeof Length);
}

std::uint64_t TLineStore::MakeEntry(std::uint64_t Offset, std::uint64_t Length) {
  if (Length < LongLine && Offset <= MaxPackedOffset) return Offset << LengthBits | Length;
  const std::uint64_t At = FBytes.Size();
  if (At > MaxPackedOffset) throw std::length_error("line store larger than 1 TiB");
  char Record[RecordSize];
  std::memcpy(Record, &Offset, sizeof Offset);
  std::memcpy(Record + sizeof Offset, &Length, sizeof Length);
  FBytes.Append(Record, RecordSize);
  return At << LengthBits | LongLine;
}

std::uint64_t TLineStore::BytesOf(std::uint64_t Entry) const noexcept {
  const std::uint64_t Length = Entry & LongLine;
  if (Length != LongLine) return Length;
  std::uint64_t Offset = 0, Full = 0;
  ReadRecord(Entry >> LengthBits, Offset, Full);
  return Full + RecordSize;
}

std::size_t TLineStore::PlaceBytes(std::string_view S) {
  const std::size_t At = FBytes.Size();
  if (S.empty()) return At;
  const bool FromHere = Inside(S.data(), FBytes.Data(), FBytes.Size());
  const std::size_t From = FromHere ? static_cast<std::size_t>(S.data() - FBytes.Data()) : 0;
  // Room for a record too, so that MakeEntry cannot fail after the bytes are placed.
  FBytes.GrowFor(S.size() + RecordSize);
  std::memcpy(FBytes.Data() + At, FromHere ? FBytes.Data() + From : S.data(), S.size());
  FBytes.SetSize(At + S.size());
  return At;
}

TLineStore TLineStore::CopyGeneral() const {
  TLineStore Result;
  Result.FJoined = false;
  Result.FBytes.Reserve(FLineBytes);
  Result.FEntries.Reserve(Count());
  for (const std::string_view L : *this) {
    const std::size_t At = Result.PlaceBytes(L);
    Result.FEntries.PushBack(Result.MakeEntry(At, L.size()));
    Result.FLineBytes += L.size();
  }
  return Result;
}

TLineStore TLineStore::Copy() const {
  if (TextLength() >= MaxJoinedBytes) return CopyGeneral();
  TLineStore Result;
  Result.FBytes.Reserve(TextLength());
  Result.FEnds.Reserve(Count());
  if (FJoined) {
    Result.FBytes.Append(FBytes.Data(), FBytes.Size());
    Result.FEnds.Append(FEnds.Data(), FEnds.Size());
  } else {
    char* const Block = Result.FBytes.Data();
    std::uint32_t* const Ends = Result.FEnds.Data();
    std::size_t At = 0, I = 0;
    for (const std::string_view L : *this) {
      if (!L.empty()) std::memcpy(Block + At, L.data(), L.size());
      At += L.size();
      Block[At++] = '\r';
      Block[At++] = '\n';
      Ends[I++] = static_cast<std::uint32_t>(At);
    }
    Result.FBytes.SetSize(At);
    Result.FEnds.SetSize(I);
  }
  Result.FLineBytes = FLineBytes;
  return Result;
}

namespace {

// Where the split of a text stands: Out + I is where byte I of the text goes (every line end
// before it that is not CR LF has grown by one byte, so Out moves on by one for each), and
// Ends[0 .. Count) are the line ends found. The block kernels below run while the text has
// 128 bytes left from I and the room left covers one block's worst case.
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

#if defined(ZAN_SPLIT_SSE2)
// Room a block needs: 64 bytes copied, up to 64 gained, and the copy of a block's rest
// (64 bytes) from its last line end; up to 64 line ends and the entries written always (up to
// sixteen).
constexpr std::size_t BlockRoom = 256;
constexpr std::size_t BlockLines = 80;

[[nodiscard]] inline bool BlockFits(const TSplitState& S) noexcept {
  return S.I + 128 <= S.N && static_cast<std::size_t>(S.Limit - (S.Out + S.I)) >= BlockRoom &&
         S.EndsCapacity - S.Count >= BlockLines;
}

// The line ends of a block of 64 bytes at P from its CR and LF bits: Lone, those that are not
// CR LF and gain a byte (CR before a lone LF, LF after a lone CR); Last, the last byte of
// each. A CR LF may straddle the block's edges.
struct TBlockEnds {
  std::uint64_t Cr, Lone, Last;
};
[[nodiscard]] inline TBlockEnds BlockEnds(const char* P, std::uint64_t Cr, std::uint64_t Lf,
                                          std::uint64_t& CrBefore) noexcept {
  const std::uint64_t CrOfCrLf = Cr & (Lf >> 1 | static_cast<std::uint64_t>(P[64] == '\n') << 63);
  const std::uint64_t LfOfCrLf = Lf & (Cr << 1 | CrBefore);
  CrBefore = Cr >> 63;
  const std::uint64_t LoneCr = Cr & ~CrOfCrLf;
  return {Cr, LoneCr | (Lf & ~LfOfCrLf), Lf | LoneCr};
}

// Each block is copied whole; each line end then writes the byte a lone one gains and copies
// the rest of the block one byte further on. A CR LF takes the same steps, which for it write
// the bytes already there: so the first two line ends of a block are taken without a branch,
// and only blocks with more loop.
void SplitBlocksSse2(TSplitState& State) noexcept {
  TSplitState S = State; // in registers: the bytes written may alias the state
  const char* const P = S.P;
  const __m128i CrV = _mm_set1_epi8('\r'), LfV = _mm_set1_epi8('\n');
  const auto Copy64 = [](char* To, const char* From) noexcept {
    for (int K = 0; K < 4; ++K)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(To + 16 * K),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(From + 16 * K)));
  };
  while (BlockFits(S)) {
    const std::size_t I = S.I;
    std::uint64_t Cr = 0, Lf = 0;
    for (int K = 0; K < 4; ++K) {
      const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + I + 16 * K));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(S.Out + I + 16 * K), V);
      Cr |= static_cast<std::uint64_t>(
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(V, CrV))))
            << (16 * K);
      Lf |= static_cast<std::uint64_t>(
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(V, LfV))))
            << (16 * K);
    }
    TBlockEnds E = BlockEnds(P + I, Cr, Lf, S.CrBefore);
    const auto Step = [&] {
      const std::uint64_t Bit = E.Last & (0 - E.Last);
      // With no line end left the step writes and copies bytes of the next block, which
      // that block writes again.
      const std::size_t B = E.Last != 0 ? static_cast<std::size_t>(__builtin_ctzll(E.Last)) : 64;
      const std::size_t IsCr = (E.Cr & Bit) != 0 ? 1 : 0;
      const std::size_t Gains = (E.Lone & Bit) != 0 ? 1 : 0;
      const std::size_t At = I + B + IsCr; // where the byte a lone line end gains goes
      S.Out[At] = IsCr != 0 ? '\n' : '\r';
      Copy64(S.Out + At + Gains, P + At);
      S.Out += Gains;
      S.Ends[S.Count] = static_cast<std::uint32_t>(S.Out + I + B + 1 - S.Base);
      S.Count += Bit != 0 ? 1 : 0;
      E.Last ^= Bit;
    };
    Step();
    Step();
    while (E.Last != 0) Step();
    S.I = I + 64;
  }
  State = S;
}
#endif

#if defined(ZAN_SPLIT_SSE2) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZAN_SPLIT_AVX2 1
// The text is read once, from memory rather than from a cache when it is large, and the
// processor's own prefetch comes too late for a block loop this short: the kernels ask for the
// text well ahead. A prefetch never faults, so it may point past the text's end.
constexpr std::uintptr_t PrefetchAhead = 4096;
inline void PrefetchText(const char* Src) noexcept {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(Src) + PrefetchAhead),
               _MM_HINT_T0);
}
// Lambdas do not take their function's target: each names it, so that it is inlined.
#define ZAN_SPLIT_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt")))
// The same with AVX2 and the bit instructions, where the processor has them: the line ends'
// places come from counting the lone ones before each, and only the lone ones copy.
ZAN_SPLIT_TARGET void SplitBlocksAvx2(TSplitState& State) noexcept {
  // Plain pointers in registers: the bytes written may alias any object, the state included,
  // and the three bounds are one compare each.
  const char* const P = State.P;
  const char* Src = P + State.I;
  const char* const SrcLast = P + State.N - 128;
  char* Dst = State.Out + State.I;
  char* const DstLast = State.Limit - BlockRoom;
  char* const Base = State.Base;
  std::uint32_t* Ends = State.Ends + State.Count;
  std::uint32_t* const EndsLast = State.Ends + State.EndsCapacity - BlockLines;
  std::uint64_t CrBefore = State.CrBefore;
  const __m256i CrV = _mm256_set1_epi8('\r'), LfV = _mm256_set1_epi8('\n');
  const auto Bits = [](__m256i V) ZAN_SPLIT_TARGET {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(V)));
  };
  while (Src <= SrcLast && Dst <= DstLast && Ends <= EndsLast) {
    PrefetchText(Src);
    const __m256i Low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Src));
    const __m256i High = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Src + 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Dst), Low);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Dst + 32), High);
    const std::uint64_t Cr = Bits(_mm256_cmpeq_epi8(Low, CrV)) | Bits(_mm256_cmpeq_epi8(High, CrV))
                                                                     << 32;
    const std::uint64_t Lf = Bits(_mm256_cmpeq_epi8(Low, LfV)) | Bits(_mm256_cmpeq_epi8(High, LfV))
                                                                     << 32;
    const TBlockEnds E = BlockEnds(Src, Cr, Lf, CrBefore);
    // A line end whose last byte is B ends at B + 1, moved on by the lone ones up to B.
    const auto First = static_cast<std::uint32_t>(Dst + 1 - Base);
    std::uint64_t Last = E.Last;
    const auto EndAt = [&](std::size_t K) ZAN_SPLIT_TARGET {
      const std::uint64_t B = _tzcnt_u64(Last);
      Ends[K] = First + static_cast<std::uint32_t>(B + _mm_popcnt_u64(_bzhi_u64(E.Lone, B + 1)));
      Last = _blsr_u64(Last);
    };
    // Two unconditionally (a block holds about one): past the last line end they write
    // entries not counted.
    EndAt(0);
    EndAt(1);
    std::size_t K = 2;
    while (Last != 0) EndAt(K++); // EndAt clears the lowest bit of Last
    Ends += _mm_popcnt_u64(E.Last);
    // Each lone line end writes the byte it gains and copies the rest of the block one byte
    // further on. The first is taken without a branch: with none it writes a byte and copies
    // bytes of the next block where that block writes them again.
    std::uint64_t Lone = E.Lone;
    const auto Gain = [&]() ZAN_SPLIT_TARGET {
      const std::uint64_t Bit = _blsi_u64(Lone);
      const std::uint64_t B = _tzcnt_u64(Lone);
      // Arithmetic, not a choice, which the compiler would make a branch of.
      const std::uint64_t IsCr = (E.Cr & Bit) >> (B & 63);
      const std::uint64_t Gains = _mm_popcnt_u64(Bit);
      const std::size_t At = B + IsCr;
      Dst[At] = static_cast<char>('\r' - 3 * IsCr);
      const __m256i A = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Src + At));
      const __m256i C = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Src + At + 32));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(Dst + At + Gains), A);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(Dst + At + Gains + 32), C);
      Dst += Gains;
      Lone ^= Bit;
    };
    Gain();
    while (Lone != 0) Gain();
    Src += 64;
    Dst += 64;
  }
  State.I = static_cast<std::size_t>(Src - P);
  State.Out = Dst - State.I;
  State.Count = static_cast<std::size_t>(Ends - State.Ends);
  State.CrBefore = CrBefore;
}
#endif

#if defined(ZAN_SPLIT_AVX2)
#define ZAN_SPLIT_TARGET512                                                                        \
  __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,avx512vpopcntdq,bmi,"    \
                        "bmi2,popcnt")))

// With AVX-512 (byte expansion, compression and counting) a block takes no branch that
// depends on where its line ends are: the lines' bytes are spread to their places with the
// gained bytes between them, half a block at a time, and the line ends' entries are written
// sixteen at a time. Bit I of a half's mask in twice the width stands for its byte I (odd bit)
// and for a byte gained before it (even bit), so that picking bits out of it gives where each
// byte goes. The one branch is on the kind of line ends: a text ended by LF alone (no CR) or
// by CR LF alone takes one side block after block, and only a text that mixes them pays for
// the general form.
ZAN_SPLIT_TARGET512 void SplitBlocksAvx512(TSplitState& State) noexcept {
  const char* const P = State.P;
  const char* Src = P + State.I;
  const char* const SrcLast = P + State.N - 128;
  char* Dst = State.Out + State.I;
  char* const DstLast = State.Limit - BlockRoom;
  char* const Base = State.Base;
  std::uint32_t* Ends = State.Ends + State.Count;
  std::uint32_t* const EndsLast = State.Ends + State.EndsCapacity - BlockLines;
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
                        std::uint64_t GainsLf) ZAN_SPLIT_TARGET512 {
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
  const auto WriteEnds = [&](std::uint64_t Last, __m512i Add) ZAN_SPLIT_TARGET512 {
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
                             std::uint32_t First) ZAN_SPLIT_TARGET512 {
    Last &= ~_pdep_u64(0xFFFF, Last);
    for (std::size_t K = 16; Last != 0; ++K, Last = _blsr_u64(Last)) {
      const std::uint64_t B = _tzcnt_u64(Last);
      Ends[K] = First + static_cast<std::uint32_t>(B + _mm_popcnt_u64(_bzhi_u64(Lone, B + 1)));
    }
  };
  while (Src <= SrcLast && Dst <= DstLast && Ends <= EndsLast) {
    PrefetchText(Src);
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

// The kernels nest: each one the processor has implies every narrower one.
ELineSplitKernel WidestSplitKernel() noexcept {
#if defined(ZAN_SPLIT_AVX2)
  static const ELineSplitKernel Widest = [] {
    const bool HasAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    const bool HasAvx512 =
        HasAvx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
        __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("avx512vpopcntdq");
    return HasAvx512 ? ELineSplitKernel::Avx512
           : HasAvx2 ? ELineSplitKernel::Avx2
                     : ELineSplitKernel::Sse2;
  }();
  return Widest;
#elif defined(ZAN_SPLIT_SSE2)
  return ELineSplitKernel::Sse2;
#else
  return ELineSplitKernel::Bytes;
#endif
}

// The kernel a test has chosen, or none. Read at each run of blocks, where the processor's
// features were read before: one load and one compare.
constexpr auto NoSplitKernel = static_cast<ELineSplitKernel>(0xFF);
std::atomic<ELineSplitKernel> ForcedSplitKernel{NoSplitKernel};

#if defined(ZAN_SPLIT_SSE2)
// False when the kernel is the byte loop, which leaves the whole text to the caller.
bool SplitBlocks(TSplitState& S) noexcept {
  const ELineSplitKernel Forced = ForcedSplitKernel.load(std::memory_order_relaxed);
  const ELineSplitKernel Kernel = Forced != NoSplitKernel ? Forced : WidestSplitKernel();
#if defined(ZAN_SPLIT_AVX2)
  if (Kernel == ELineSplitKernel::Avx512) {
    SplitBlocksAvx512(S);
    return true;
  }
  if (Kernel == ELineSplitKernel::Avx2) {
    SplitBlocksAvx2(S);
    return true;
  }
#endif
  if (Kernel == ELineSplitKernel::Bytes) return false;
  SplitBlocksSse2(S);
  return true;
}
#endif

} // namespace

void TLineStore::AppendJoinedLines(std::string_view Text) {
  const std::size_t OldBytes = FBytes.Size(), OldCount = FEnds.Size();
  TSplitState S{Text.data(),
                Text.size(),
                FBytes.Data(),
                FBytes.Data() + OldBytes,
                FBytes.Data() + FBytes.Capacity(),
                FEnds.Data(),
                OldCount,
                FEnds.Capacity(),
                0,
                0};
  // Room for Need more bytes from Out + I on and for Lines more line ends.
  const auto Room = [&](std::size_t Need, std::size_t Lines) {
    if (static_cast<std::size_t>(S.Limit - (S.Out + S.I)) < Need) {
      const auto Shift = static_cast<std::size_t>(S.Out - S.Base);
      FBytes.SetSize(Shift + S.I);
      FBytes.GrowFor(Need);
      S.Base = FBytes.Data();
      S.Out = S.Base + Shift;
      S.Limit = S.Base + FBytes.Capacity();
    }
    if (S.EndsCapacity - S.Count < Lines) {
      FEnds.SetSize(S.Count);
      FEnds.GrowFor(Lines);
      S.Ends = FEnds.Data();
      S.EndsCapacity = FEnds.Capacity();
    }
  };
  const char* const P = S.P;
  const std::size_t N = S.N;
#if defined(ZAN_SPLIT_SSE2)
  while (S.I + 128 <= N) {
    Room(BlockRoom, BlockLines);
    if (!SplitBlocks(S)) break;
  }
#endif
  // The rest a byte at a time (all of it where there is no block kernel): a CR that begins a
  // CR LF is copied, the LF then ends the line. Room for the rest as it is and a last CR LF,
  // and at each line end for the byte it may gain.
  Room(N - S.I + 2, 1);
  for (; S.I < N; ++S.I) {
    const std::size_t I = S.I;
    const char C = P[I];
    if (C != '\r' && C != '\n') {
      S.Out[I] = C;
      continue;
    }
    if (C == '\r' && I + 1 < N && P[I + 1] == '\n') {
      S.Out[I] = '\r';
      continue;
    }
    Room(N - I + 3, 2);
    if (C == '\r') {
      S.Out[I] = '\r';
      S.Out[I + 1] = '\n';
      ++S.Out;
    } else {
      if (I == 0 || P[I - 1] != '\r') {
        S.Out[I] = '\r';
        ++S.Out;
      }
      S.Out[I] = '\n';
    }
    S.Ends[S.Count++] = static_cast<std::uint32_t>(S.Out + I + 1 - S.Base);
  }
  char* Out = S.Out;
  std::uint32_t* const Ends = S.Ends;
  std::size_t Count = S.Count;
  Out += N; // now the end of what was written
  const std::size_t LastEnd = Count == OldCount ? OldBytes : Ends[Count - 1];
  if (static_cast<std::size_t>(Out - S.Base) != LastEnd) {
    // A last line without a line end gets its CR LF.
    Out[0] = '\r';
    Out[1] = '\n';
    Out += 2;
    Ends[Count++] = static_cast<std::uint32_t>(Out - S.Base);
  }
  const auto NewBytes = static_cast<std::size_t>(Out - S.Base);
  FBytes.SetSize(NewBytes);
  FEnds.SetSize(Count);
  FLineBytes += NewBytes - OldBytes - 2 * (Count - OldCount);
}

std::vector<ELineSplitKernel> SupportedSplitKernels() {
  std::vector<ELineSplitKernel> Kernels;
  for (auto K = ELineSplitKernel::Bytes; K <= WidestSplitKernel();
       K = static_cast<ELineSplitKernel>(static_cast<unsigned>(K) + 1))
    Kernels.push_back(K);
  return Kernels;
}

TSplitKernelOverride::TSplitKernelOverride(ELineSplitKernel Kernel) {
  if (Kernel > WidestSplitKernel())
    throw std::invalid_argument("the processor has no line split kernel " +
                                std::string(SplitKernelName(Kernel)));
  FPrevious = ForcedSplitKernel.exchange(Kernel);
}

TSplitKernelOverride::~TSplitKernelOverride() {
  ForcedSplitKernel.store(FPrevious);
}

TLineStore TLineStore::Split(std::string_view Text) {
  TLineStore Result;
  // At most twice the text, when every byte is a lone line end: below the joined limit.
  // Room for the text and a few line ends to grow; a text of long lines ended by LF rarely
  // needs more, and room never written costs nothing.
  Result.FBytes.Reserve(Text.size() + Text.size() / 16 + 32);
  Result.FEnds.Reserve(Text.size() / 32 + 8);
  if (Text.size() < MaxJoinedBytes / 2 - 16) {
    Result.AppendJoinedLines(Text);
    return Result;
  }
  TPodArray<char> Block;
  Block.Reserve(Text.size());
  Block.Append(Text.data(), Text.size());
  return SplitGeneral(std::move(Block));
}

TLineStore TLineStore::SplitInPlace(TPodArray<char> Bytes) {
  const std::size_t N = Bytes.Size();
  // At most twice the text, when every byte is a lone line end: below the joined limit.
  if (N >= MaxJoinedBytes / 2 - 16) return SplitGeneral(std::move(Bytes));
  // Joined in place, without a second block: first the line ends are found (each entry
  // holds where its line end stands in the text for now), then the lines move up from the
  // last, each by the number of lone LF or CR before it, and every line end becomes CR LF.
  TLineStore Result;
  Result.FEnds.Reserve(N / 32 + 8);
  const char* P = Bytes.Data();
  const std::string_view Text(P, N);
  const auto IsCrLf = [&](std::size_t At) {
    return P[At] == '\r' && At + 1 < N && P[At + 1] == '\n';
  };
  std::size_t Start = 0, Lone = 0;
  while (Start < N) {
    const std::size_t End = FindLineBreak(Text, Start);
    if (End == N) break;
    Result.FEnds.PushBack(static_cast<std::uint32_t>(End));
    const bool CrLf = IsCrLf(End);
    Lone += CrLf ? 0 : 1;
    Start = End + (CrLf ? 2 : 1);
  }
  const bool Open = Start < N; // a last line without a line end
  const std::size_t Count = Result.FEnds.Size();
  const std::size_t Final = N + Lone + (Open ? 2 : 0);
  Bytes.Reserve(Final);
  if (Open) Result.FEnds.PushBack(static_cast<std::uint32_t>(Final));
  char* const B = Bytes.Data();
  P = B;
  std::uint32_t* const Ends = Result.FEnds.Data();
  if (Open) {
    if (Lone != 0) std::memmove(B + Start + Lone, B + Start, N - Start);
    B[Final - 2] = '\r';
    B[Final - 1] = '\n';
  }
  // The bytes left of the line in hand are still where the first pass found them.
  std::size_t Shift = Lone;
  for (std::size_t I = Count; I-- > 0;) {
    const std::size_t End = Ends[I];
    if (!IsCrLf(End)) --Shift;
    const std::size_t LineStart =
        I == 0 ? 0 : Ends[I - 1] + (IsCrLf(Ends[I - 1]) ? std::size_t{2} : std::size_t{1});
    if (Shift != 0) std::memmove(B + LineStart + Shift, B + LineStart, End - LineStart);
    B[End + Shift] = '\r';
    B[End + Shift + 1] = '\n';
    Ends[I] = static_cast<std::uint32_t>(End + Shift + 2);
  }
  Bytes.SetSize(Final);
  Result.FLineBytes = Final - 2 * Result.FEnds.Size();
  Result.FBytes = std::move(Bytes);
  return Result;
}

TLineStore TLineStore::SplitGeneral(TPodArray<char> Bytes) {
  TLineStore Result;
  Result.FJoined = false;
  const char* const Block = Bytes.Data();
  const std::string_view Text(Block, Bytes.Size());
  // A guess of the line count that is rarely far too low; room never written costs nothing.
  Result.FEntries.Reserve(Text.size() / 32 + 8);
  // Long lines get their records after the split, when the block may grow.
  std::vector<std::size_t> LongLines;
  SplitTextLines(Text, [&](std::string_view Line) {
    const std::uint64_t Offset = static_cast<std::uint64_t>(Line.data() - Block);
    const std::uint64_t Length = Line.size();
    if (Length >= LongLine || Offset > MaxPackedOffset) [[unlikely]] {
      LongLines.push_back(Result.FEntries.Size());
      Result.FEntries.PushBack(Offset); // a placeholder of two slots, until the record is made
      Result.FEntries.PushBack(Length);
    } else {
      Result.FEntries.PushBack(Offset << LengthBits | Length);
    }
    Result.FLineBytes += Line.size();
  });
  Result.FBytes = std::move(Bytes);
  for (auto It = LongLines.rbegin(); It != LongLines.rend(); ++It) {
    const std::size_t I = *It; // last first, so that the earlier placeholders stay in place
    const std::uint64_t Offset = Result.FEntries[I], Length = Result.FEntries[I + 1];
    Result.FEntries.EraseAt(I + 1);
    Result.FEntries[I] = Result.MakeEntry(Offset, Length);
  }
  Result.FGapBytes = Result.FBytes.Size() - Result.FLineBytes - LongLines.size() * RecordSize;
  return Result;
}

void TLineStore::LeaveJoined(std::string_view& S) {
  const bool Here = Inside(S.data(), FBytes.Data(), FBytes.Size());
  const std::size_t From = Here ? static_cast<std::size_t>(S.data() - FBytes.Data()) : 0;
  const std::size_t N = FEnds.Size();
  // All that may fail comes first: the entries, and room for the records of long lines.
  std::size_t Records = 0;
  for (std::size_t I = 0; I < N; ++I)
    if (Line(I).size() >= LongLine) ++Records;
  TPodArray<std::uint64_t> Entries;
  Entries.Reserve(std::max(FEnds.Capacity(), FEntries.Capacity()));
  if (Records != 0) FBytes.Reserve(FBytes.Size() + Records * RecordSize);
  for (std::size_t I = 0; I < N; ++I) {
    const std::string_view L = Line(I);
    Entries.PushBack(MakeEntry(static_cast<std::uint64_t>(L.data() - FBytes.Data()), L.size()));
  }
  FEntries = std::move(Entries);
  FEnds = TPodArray<std::uint32_t>();
  FJoined = false;
  FGapBytes = 2 * N;
  if (Here) S = std::string_view(FBytes.Data() + From, S.size());
}

void TLineStore::Insert(std::size_t I, std::string_view S) {
  if (FJoined && I == FEnds.Size()) {
    if (FBytes.Size() + S.size() + 2 <= MaxJoinedBytes) {
      FEnds.GrowFor(1);
      // PlaceBytes leaves room for the CR LF.
      if (S.empty()) FBytes.GrowFor(2);
      const std::size_t At = PlaceBytes(S);
      char* const End = FBytes.Data() + At + S.size();
      End[0] = '\r';
      End[1] = '\n';
      FBytes.SetSize(At + S.size() + 2);
      FEnds.PushBack(static_cast<std::uint32_t>(FBytes.Size()));
      FLineBytes += S.size();
      return;
    }
  }
  if (FJoined) LeaveJoined(S);
  FEntries.GrowFor(1);
  const std::size_t Before = FBytes.Size();
  const std::size_t At = PlaceBytes(S);
  std::uint64_t E = 0;
  try {
    E = MakeEntry(At, S.size());
  } catch (...) {
    FBytes.SetSize(Before);
    throw;
  }
  FEntries.InsertAt(I, E);
  FLineBytes += S.size();
}

void TLineStore::Replace(std::size_t I, std::string_view S) {
  if (FJoined) LeaveJoined(S);
  const std::uint64_t Old = FEntries[I];
  const std::uint64_t OldLength = Old & LongLine;
  if (OldLength != LongLine && S.size() <= OldLength) {
    // Fits where the old line was: overwrite it and leave the rest as a gap.
    const std::uint64_t Offset = Old >> LengthBits;
    if (!S.empty()) std::memmove(FBytes.Data() + Offset, S.data(), S.size());
    FEntries[I] = Offset << LengthBits | S.size();
    FLineBytes -= OldLength - S.size();
    FGapBytes += OldLength - S.size();
  } else {
    const std::size_t Before = FBytes.Size();
    const std::size_t At = PlaceBytes(S);
    std::uint64_t E = 0;
    try {
      E = MakeEntry(At, S.size());
    } catch (...) {
      FBytes.SetSize(Before);
      throw;
    }
    const std::uint64_t OldBytes = BytesOf(Old);
    FEntries[I] = E;
    FLineBytes = FLineBytes - (OldBytes - (OldLength == LongLine ? RecordSize : 0)) + S.size();
    FGapBytes += OldBytes;
  }
  CompactIfSparse();
}

void TLineStore::Erase(std::size_t I) {
  if (FJoined && I + 1 == FEnds.Size()) {
    // The last line: the joined text just gets shorter.
    FLineBytes -= Line(I).size();
    FEnds.SetSize(I);
    FBytes.SetSize(I == 0 ? 0 : FEnds[I - 1]);
    return;
  }
  if (FJoined) {
    std::string_view None;
    LeaveJoined(None);
  }
  const std::uint64_t Old = FEntries[I];
  const std::uint64_t OldBytes = BytesOf(Old);
  FLineBytes -= OldBytes - ((Old & LongLine) == LongLine ? RecordSize : 0);
  FGapBytes += OldBytes;
  FEntries.EraseAt(I);
  if (FEntries.Size() == 0) {
    Clear();
    return;
  }
  CompactIfSparse();
}

TPodArray<char> TLineStore::TakeBlock(bool KeepLines) {
  if (!KeepLines) {
    TPodArray<char> Block = std::move(FBytes);
    Clear();
    return Block;
  }
  TLineStore Kept = Copy();
  // The room the list was given.
  if (Kept.FJoined)
    Kept.FEnds.Reserve(LineCapacity());
  else
    Kept.FEntries.Reserve(LineCapacity());
  TPodArray<char> Block = std::move(FBytes);
  *this = std::move(Kept);
  return Block;
}

void TLineStore::CompactIfSparse() {
  if (FGapBytes < MinGapToCompact || FGapBytes < FBytes.Size() / 2) return;
  // Best effort: with no memory for the copy the store stays as it is, gaps and all.
  try {
    TLineStore Compact = CopyGeneral();
    FBytes.Swap(Compact.FBytes);
    // Keep the entries' room the list was given (its capacity).
    for (std::size_t I = 0; I < Count(); ++I) FEntries[I] = Compact.FEntries[I];
    FGapBytes = 0;
  } catch (const std::bad_alloc&) {}
}

void TLineStore::AppendText(std::string& Out) const {
  if (FJoined) {
    if (FBytes.Size() != 0) Out.append(FBytes.Data(), FBytes.Size());
    return;
  }
  const std::size_t Start = Out.size();
  Out.resize(Start + TextLength());
  char* To = Out.data() + Start;
  const char* const Block = FBytes.Data();
  const std::size_t BlockSize = FBytes.Size();
  // Lines that follow each other in the block, each ended there by CR LF, are copied as one
  // run: a text whose lines all end in CR LF is copied whole.
  const char* Run = nullptr;
  std::size_t RunLength = 0;
  const auto Flush = [&] {
    if (RunLength != 0) std::memcpy(To, Run, RunLength);
    To += RunLength;
    RunLength = 0;
  };
  for (const std::string_view L : *this) {
    const auto Offset = static_cast<std::size_t>(L.data() - Block);
    const std::size_t End = Offset + L.size();
    const bool EndsInCrLf = End + 2 <= BlockSize && Block[End] == '\r' && Block[End + 1] == '\n';
    if (RunLength != 0 && Run + RunLength != Block + Offset) Flush();
    if (EndsInCrLf) {
      if (RunLength == 0) Run = Block + Offset;
      RunLength += L.size() + 2;
      continue;
    }
    Flush();
    if (!L.empty()) std::memcpy(To, L.data(), L.size());
    To += L.size();
    *To++ = '\r';
    *To++ = '\n';
  }
  Flush();
}

} // namespace zan::inline ZAN_RT_NS
