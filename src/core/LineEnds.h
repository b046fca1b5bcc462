#pragma once

// From the bytes of a file to the text the component scans, in pieces: lines end at CR LF, LF
// or a lone CR, and each line is followed by CR LF in the text, a last line without a line
// break too; the text ends at the first NUL byte. A CR at the end of one piece and an LF at the
// start of the next are one line break. The text is the component's for the same file: the
// lines TStrings::LoadFromFile makes, joined as its text cache joins them.
//
// TLineEndAdapter converts; TLineStream puts it in front of a TMarkupStream, so that a file
// read in pieces gives the events and positions the component gives for the whole file.

#include "CharClasses.h"
#include "MarkupStream.h"
#include "Namespace.h"
#include "SimdSearch.h"

// The adapter copies sixteen bytes at a time where SSE2 is there; the scalar build
// (ZAN_SIMD=scalar) and other processors keep the block search.
#if defined(__SSE2__) && !defined(ZAN_SIMD_SCALAR)
#define ZAN_LINE_ENDS_SSE2 1
#include <emmintrin.h>
#endif
// Where the compiler can build for AVX-512 alongside the baseline, the adapter has wider steps
// too, taken when the processor has them.
#if ZAN_LINE_ENDS_SSE2 && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define ZAN_LINE_ENDS_AVX512 1
#define ZAN_LINE_ENDS_AVX512_TARGET "avx2,bmi2,popcnt,avx512f,avx512bw,avx512vl,avx512vbmi2"
#include <immintrin.h>
#endif

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace zan::inline ZAN_RT_NS {

/// What ends the bytes a line keeps as they stand: a line break byte or a NUL.
inline constexpr TCharSet LineEndOrNulChars{0, chLF, chCR};

/// Turns a file's bytes, given in pieces, into the text the component scans for that file.
class TLineEndAdapter {
public:
  /// The room Convert(Bytes, Out) needs at Out for Count bytes: a line break may become two.
  [[nodiscard]] static constexpr std::size_t ConvertRoom(std::size_t Count) noexcept {
    return 2 * Count + 16;
  }

  /// Appends the text that Bytes, the next bytes of the input, give to Out.
  void Convert(std::string_view Bytes, std::string& Out) {
    // In parts, through a buffer on the stack: Out grows by what they give, never by the
    // room a part might need.
    constexpr std::size_t Part = 4096;
    char Buffer[ConvertRoom(Part)];
    do {
      const std::string_view Next = Bytes.substr(0, Part);
      Out.append(Buffer, static_cast<std::size_t>(Convert(Next, Buffer) - Buffer));
      Bytes.remove_prefix(Next.size());
    } while (!Bytes.empty());
  }

  /// Writes the text that Bytes, the next bytes of the input, give at Out, which has room for
  /// ConvertRoom(Bytes.size()) bytes; returns its end.
  char* Convert(std::string_view Bytes, char* Out) noexcept {
    std::int64_t* NoStarts = nullptr;
    return Convert<false>(Bytes, Out, 0, NoStarts);
  }

  /// Whether Convert takes its AVX-512 steps, when Wide and the processor has them, or its
  /// SSE2 ones; returns whether it takes the AVX-512 ones. For tests, which check both.
  static bool UseWideSteps(bool Wide) noexcept {
#if ZAN_LINE_ENDS_AVX512
    WideSteps() = Wide && HasWideSteps();
    return WideSteps();
#else
    (void)Wide;
    return false;
#endif
  }

  /// The same, and writes at Starts, which has room for Bytes.size() values, the position of
  /// the line after each line break written, Out being at position OutPos of the text; returns
  /// its end and advances Starts past the positions written. A caller that locates positions
  /// learns the lines from the pass that writes them, without a search of its own.
  char* Convert(std::string_view Bytes, char* Out, std::int64_t OutPos,
                std::int64_t*& Starts) noexcept {
    return Convert<true>(Bytes, Out, OutPos, Starts);
  }

private:
#if ZAN_LINE_ENDS_AVX512
  static bool HasWideSteps() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2");
  }
  static constexpr unsigned char ByteIndexes[64] = {
      0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
      22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
      44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
  // Set once, on the first use; changed only by tests.
  static bool& WideSteps() noexcept {
    static bool Wide = HasWideSteps();
    return Wide;
  }

  // Converts 32 bytes a step from P on while 64 are left and a step holds no NUL, writing at
  // Q (Out's position OutPos + (Q - Out)); AfterCr: the byte before P is a CR. Every line
  // break byte is written as a CR and an LF, an LF right after a CR as nothing: the bytes are
  // paired with a CR each and the pairs packed, the plain bytes keeping just themselves.
  template <bool Record>
  __attribute__((target(ZAN_LINE_ENDS_AVX512_TARGET))) static void
  ConvertWide(const char*& From, const char* End, char*& To, const char* Out, std::int64_t OutPos,
              std::int64_t*& NextStart, bool AfterCr) noexcept {
    constexpr std::uint64_t Odd = 0xaaaaaaaaaaaaaaaaull, Even = 0x5555555555555555ull;
    // In locals: the stores of the text might otherwise be those of the caller's pointers.
    const char* P = From;
    char* Q = To;
    std::int64_t* Starts = NextStart;
    const auto Leave = [&] {
      From = P;
      To = Q;
      NextStart = Starts;
    };
    while (End - P >= 64) {
      const __m256i V = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P));
      if (_mm256_testn_epi8_mask(V, V) != 0) return Leave(); // a NUL: the SSE2 step ends the text
      // No branch on whether a step holds a break: in markup that is anyone's guess.
      const std::uint32_t Cr = _mm256_cmpeq_epi8_mask(V, _mm256_set1_epi8('\r'));
      const std::uint32_t Lf = _mm256_cmpeq_epi8_mask(V, _mm256_set1_epi8('\n'));
      const std::uint32_t Dropped = Lf & (Cr << 1 | static_cast<std::uint32_t>(AfterCr));
      const std::uint32_t Breaks = (Cr | Lf) & ~Dropped;
      const __m256i Second = _mm256_mask_blend_epi8(Cr | Lf, V, _mm256_set1_epi8('\n'));
      const __m512i Pairs = _mm512_or_si512(_mm512_slli_epi16(_mm512_cvtepu8_epi16(Second), 8),
                                            _mm512_set1_epi16('\r'));
      const std::uint64_t Kept = _pdep_u64(~Dropped, Odd) | _pdep_u64(Breaks, Even);
      _mm512_storeu_si512(Q, _mm512_maskz_compress_epi8(Kept, Pairs));
      if constexpr (Record) {
        // Where the LF of each break lands among the bytes written; the first eight go in
        // one store (Starts has room for a start a byte from P on).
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
      AfterCr = Cr >> 31;
    }
    Leave();
  }
#endif

  template <bool Record>
  char* Convert(std::string_view Bytes, char* Out, std::int64_t OutPos,
                std::int64_t*& Starts) noexcept {
    if (FNulOffset >= 0) {
      FBytesRead += static_cast<std::int64_t>(Bytes.size());
      return Out;
    }
    const char* const Begin = Bytes.data();
    const char* P = Begin;
    const char* const End = P + Bytes.size();
    const char* Stop = End; // the end of the text: End, or a NUL
    char* Q = Out;
    // An LF right after a CR, in this piece or at the end of the last one, is part of its
    // line break.
    const auto AfterCr = [this, Begin](const char* At) {
      return At == Begin ? FPendingCr : At[-1] == '\r';
    };
#if ZAN_LINE_ENDS_SSE2
    // 32 bytes a step, copied as they stand; when a line break or a NUL is among them, each
    // is written in turn and the bytes after it are copied again from the input, up to the
    // next one or the end of the step. Those copies read up to 64 bytes from the step's start;
    // the last 63 bytes go one at a time.
    const auto Stops = [](__m128i V) {
      return static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(V, _mm_set1_epi8('\n')),
                                                      _mm_cmpeq_epi8(V, _mm_set1_epi8('\r'))),
                                         _mm_cmpeq_epi8(V, _mm_setzero_si128()))));
    };
    const auto Copy32 = [](char* To, const char* From) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(To),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(From)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(To + 16),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(From + 16)));
    };
#if ZAN_LINE_ENDS_AVX512
    if (WideSteps()) ConvertWide<Record>(P, End, Q, Out, OutPos, Starts, FPendingCr);
#endif
    while (End - P >= 64) {
      const __m128i Low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
      const __m128i High = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Q), Low);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Q + 16), High);
      unsigned M = Stops(Low) | Stops(High) << 16;
      if (M == 0) {
        P += 32;
        Q += 32;
        continue;
      }
      const char* From = P; // the first byte not yet written; up to the first stop in place
      for (;;) {
        const char* const At = P + __builtin_ctz(M);
        Q += At - From;
        if (*At == '\0') {
          Stop = At;
          goto Done;
        }
        if (*At == '\r' || !AfterCr(At)) {
          std::memcpy(Q, "\r\n", 2);
          Q += 2;
          if constexpr (Record) *Starts++ = OutPos + (Q - Out);
        }
        From = At + 1;
        Copy32(Q, From);
        M &= M - 1;
        if (M == 0) break;
      }
      Q += P + 32 - From;
      P += 32;
    }
    for (; P < End; ++P) {
      const char C = *P;
      if (C == '\0') {
        Stop = P;
        break;
      }
      if (C != '\r' && C != '\n') {
        *Q++ = C;
      } else if (C == '\r' || !AfterCr(P)) {
        std::memcpy(Q, "\r\n", 2);
        Q += 2;
        if constexpr (Record) *Starts++ = OutPos + (Q - Out);
      }
    }
  Done:
#else
    while (P < End) {
      // The bytes up to the next CR, LF or NUL belong to the line as they stand.
      const std::size_t Found =
          simd::FindInSet<LineEndOrNulChars>(Bytes, static_cast<std::size_t>(P - Begin));
      const char* const Next = Found == simd::NotFound ? End : Begin + Found;
      std::memcpy(Q, P, static_cast<std::size_t>(Next - P));
      Q += Next - P;
      if (Next == End) break;
      if (*Next == '\0') {
        Stop = Next;
        break;
      }
      if (*Next == '\r' || !AfterCr(Next)) {
        std::memcpy(Q, "\r\n", 2);
        Q += 2;
        if constexpr (Record) *Starts++ = OutPos + (Q - Out);
      }
      P = Next + 1;
    }
#endif
    if (Stop != End) FNulOffset = FBytesRead + (Stop - Begin);
    if (Stop != Begin) {
      const char Last = Stop[-1];
      FPendingCr = Last == '\r';
      FInLine = Last != '\r' && Last != '\n';
    }
    FBytesRead += static_cast<std::int64_t>(Bytes.size());
    return Q;
  }

public:
  /// The end of the input: a last line without a line break gets its CR LF.
  void Finish(std::string& Out) {
    if (FNulOffset < 0 && FInLine) Out.append("\r\n");
    FInLine = false;
  }

  /// The 0-based offset in the input of the NUL byte that ended the text, or -1.
  [[nodiscard]] std::int64_t NulOffset() const noexcept {
    return FNulOffset;
  }
  /// Input bytes given to Convert, the NUL and what follows it included.
  [[nodiscard]] std::int64_t BytesRead() const noexcept {
    return FBytesRead;
  }

private:
  std::int64_t FBytesRead = 0;
  std::int64_t FNulOffset = -1;
  bool FPendingCr = false; // the last byte converted was a CR
  bool FInLine = false;    // bytes of a line since the last line break
};

/// Memory for the text of a piece, which streams over one document after another can share:
/// it is taken once, not once a document. It only grows and is never cleared, since its bytes
/// are written before they are read.
class TLineTextRoom {
public:
  /// Room for Size bytes, valid until the next call.
  [[nodiscard]] char* Get(std::size_t Size) {
    if (FSize < Size) {
      FData = std::make_unique_for_overwrite<char[]>(Size);
      FSize = Size;
    }
    return FData.get();
  }
  /// Gives the memory back.
  void Release() noexcept {
    FData.reset();
    FSize = 0;
  }

private:
  std::unique_ptr<char[]> FData;
  std::size_t FSize = 0;
};

/// A TMarkupStream over the bytes of a file: Feed takes the file's bytes in pieces.
template <class TSink> class TLineStream {
public:
  /// A stream that reports to Sink, which has to outlive it. The text of each piece is made
  /// in the stream's own room, released by Finish.
  explicit TLineStream(TSink& Sink, TStreamOptions Options = {}) : FStream(Sink, Options) {}

  /// Scans the next bytes of the file.
  void Feed(std::string_view Bytes) {
    char* const Text = FRoom.Get(TLineEndAdapter::ConvertRoom(Bytes.size()));
    const char* const End = FAdapter.Convert(Bytes, Text);
    FStream.Feed(std::string_view(Text, static_cast<std::size_t>(End - Text)));
  }
  /// The end of the file: a last line gets its CR LF, and the stream finishes.
  void Finish() {
    std::string Last;
    FAdapter.Finish(Last);
    FStream.Feed(Last);
    FStream.Finish();
    FRoom.Release();
  }

  /// The markup stream behind: positions, Locate, Stopped, BytesHeld.
  [[nodiscard]] TMarkupStream<TSink>& Markup() noexcept { return FStream; }
  /// The markup stream behind, for reading.
  [[nodiscard]] const TMarkupStream<TSink>& Markup() const noexcept { return FStream; }
  /// Input bytes fed, the NUL and what follows it included.
  [[nodiscard]] std::int64_t BytesRead() const noexcept { return FAdapter.BytesRead(); }
  /// Bytes of the scanned text made from them (the converted line breaks counted as two).
  [[nodiscard]] std::int64_t TextBytes() const noexcept { return FStream.BytesFed(); }
  /// The 0-based offset in the input of the NUL byte that ended the text, or -1.
  [[nodiscard]] std::int64_t NulOffset() const noexcept { return FAdapter.NulOffset(); }

private:
  TLineEndAdapter FAdapter;
  TMarkupStream<TSink> FStream;
  TLineTextRoom FRoom; // where the text of the piece being fed is made
};

} // namespace zan::inline ZAN_RT_NS
