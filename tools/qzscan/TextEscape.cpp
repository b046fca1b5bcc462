#include "TextEscape.h"

#include "Utf8.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(ZAN_SIMD_SCALAR) &&                                              \
    (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__) && !defined(ZAN_SIMD_SCALAR)
#include <emmintrin.h>
#endif

namespace qzscan {

namespace {

enum : std::uint8_t { tcPlain = 0, tcEscape = 1, tcHigh = 2 };

// Escaped: 0-31, '"', '\', 127. From 128 on the reading decides.
constexpr std::array<std::uint8_t, 256> MakeTextClasses() {
  std::array<std::uint8_t, 256> T{};
  for (int B = 0; B < 32; ++B) T[static_cast<std::size_t>(B)] = tcEscape;
  T['"'] = tcEscape;
  T['\\'] = tcEscape;
  T[127] = tcEscape;
  for (int B = 128; B < 256; ++B) T[static_cast<std::size_t>(B)] = tcHigh;
  return T;
}
constexpr std::array<std::uint8_t, 256> TextClasses = MakeTextClasses();

constexpr char Hex[] = "0123456789abcdef";

constexpr char* WriteEscape(char* P, unsigned char B) noexcept {
  *P++ = '\\';
  switch (B) {
  case '"':
  case '\\': *P++ = static_cast<char>(B); break;
  case '\r': *P++ = 'r'; break;
  case '\n': *P++ = 'n'; break;
  case '\t': *P++ = 't'; break;
  default:
    *P++ = 'x';
    *P++ = Hex[B >> 4];
    *P++ = Hex[B & 15];
  }
  return P;
}

// A byte from 128 on at S[I], read as UTF-8: its well-formed sequence as it is (a C1 control
// as the escape of its code point), or the byte as an escape; advances I past what was
// written. P has room for six bytes per byte consumed.
char* WriteUtf8Sequence(char* P, const unsigned char* S, std::size_t N, std::size_t& I) noexcept {
  const unsigned B = S[I];
  const std::size_t L = Utf8SequenceLength(S + I, N - I);
  if (L == 0) {
    ++I;
    return WriteEscape(P, static_cast<unsigned char>(B));
  }
  // The C1 controls would steer a terminal: written as escapes of their code points.
  if (L == 2 && B == 0xc2 && S[I + 1] < 0xa0) {
    std::memcpy(P, "\\u00", 4);
    P[4] = Hex[S[I + 1] >> 4];
    P[5] = Hex[S[I + 1] & 15];
    I += 2;
    return P + 6;
  }
  std::memcpy(P, S + I, L);
  I += L;
  return P + L;
}

// What each byte becomes, as one 8-byte store of which Length bytes are kept: itself or its
// escape; Length 0 for a byte from 128 on in the UTF-8 reading, where the sequence decides.
struct TByteText {
  char Text[7];
  std::uint8_t Length;
};
using TByteTexts = std::array<TByteText, 256>;
constexpr TByteTexts MakeByteTexts(TStringReading Reading, bool EscapeQuote) {
  TByteTexts T{};
  for (unsigned B = 0; B < 256; ++B) {
    char Text[8] = {};
    char* End = Text;
    if (TextClasses[B] == tcPlain || (B == '"' && !EscapeQuote)) {
      *End++ = static_cast<char>(B);
    } else if (B < 128 || (Reading == TStringReading::Latin1 && B < 160)) {
      End = WriteEscape(Text, static_cast<unsigned char>(B));
    } else if (Reading == TStringReading::Latin1) {
      *End++ = static_cast<char>(0xc0 | (B >> 6));
      *End++ = static_cast<char>(0x80 | (B & 0x3f));
    }
    for (char* C = Text; C < End; ++C) T[B].Text[C - Text] = *C;
    T[B].Length = static_cast<std::uint8_t>(End - Text);
  }
  return T;
}
// Tokens in either reading, and file names, whose '"' stays as it is.
constexpr TByteTexts Utf8Texts = MakeByteTexts(TStringReading::Utf8, true);
constexpr TByteTexts Latin1Texts = MakeByteTexts(TStringReading::Latin1, true);
constexpr TByteTexts NameTexts = MakeByteTexts(TStringReading::Utf8, false);

// The byte at S[I], not plain, by Texts; advances I past what was written (a whole sequence
// from 128 on in the UTF-8 reading).
inline char* WriteSpecial(char* P, const unsigned char* S, std::size_t N, std::size_t& I,
                          const TByteTexts& Texts) noexcept {
  const TByteText& T = Texts[S[I]];
  if (T.Length == 0) return WriteUtf8Sequence(P, S, N, I);
  std::memcpy(P, T.Text, 8);
  ++I;
  return P + T.Length;
}

// One byte at a time.
inline char* WriteBytes(char* P, const unsigned char* S, std::size_t N, std::size_t I,
                        const TByteTexts& Texts) noexcept {
  while (I < N) {
    if (TextClasses[S[I]] == tcPlain)
      *P++ = static_cast<char>(S[I++]);
    else
      P = WriteSpecial(P, S, N, I, Texts);
  }
  return P;
}

#if defined(__SSE2__) && !defined(ZAN_SIMD_SCALAR)

// The block operations: Block copies the Width bytes at B to P and returns the mask of those
// that are not plain: below 32 or from 128 on (both below 32 as signed bytes), '"', '\\' and
// 127; Copy copies Width bytes. The sanitizers are not to look: the writer reads past a
// string's end within its page.
struct TSse2Blocks {
  static constexpr std::size_t Width = 16;
  __attribute__((no_sanitize_address, no_sanitize_thread)) static unsigned
  Block(char* P, const unsigned char* B) noexcept {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(B));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(P), V);
    const __m128i Special = _mm_or_si128(
        _mm_or_si128(_mm_cmplt_epi8(V, _mm_set1_epi8(32)), _mm_cmpeq_epi8(V, _mm_set1_epi8(127))),
        _mm_or_si128(_mm_cmpeq_epi8(V, _mm_set1_epi8('"')),
                     _mm_cmpeq_epi8(V, _mm_set1_epi8('\\'))));
    return static_cast<unsigned>(_mm_movemask_epi8(Special));
  }
  __attribute__((no_sanitize_address, no_sanitize_thread)) static void
  Copy(char* P, const unsigned char* B) noexcept {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(P),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(B)));
  }
};

// A block a step: its bytes are copied as they stand, and when some of them are not plain,
// each of those is written in turn, the plain bytes after it copied again from the input, up
// to the next one or the block's end. Line breaks and indents come several to a block, and a
// block costs one short step for each.
//
// A step reads up to two blocks from its start: within the string, or, near its end, within
// the page of its last byte, which is mapped; in the last two blocks of a page the rest is
// written a byte at a time. The bytes read past the end are never used, so the sanitizers
// are told not to look.
template <class TBlocks>
__attribute__((no_sanitize_address, no_sanitize_thread)) inline char*
EscapeBlocks(char* P, const unsigned char* S, std::size_t N, const TByteTexts& Texts) noexcept {
  constexpr std::uintptr_t Page = 4096;
  constexpr std::size_t Width = TBlocks::Width;
  std::size_t I = 0;
  while (I < N) {
    const std::size_t Left = N - I;
    const unsigned char* const B = S + I;
    if (Left < 2 * Width && (reinterpret_cast<std::uintptr_t>(B) & (Page - 1)) > Page - 2 * Width)
      return WriteBytes(P, S, N, I, Texts);
    unsigned Mask = TBlocks::Block(P, B);
    std::size_t Count = Width;
    if (Left < Width) {
      Mask &= (1u << Left) - 1;
      Count = Left;
    }
    if (Mask == 0) {
      P += Count;
      I += Count;
      continue;
    }
    std::size_t From = 0; // the first byte of the block not yet written
    for (;;) {
      const auto At = static_cast<std::size_t>(__builtin_ctz(Mask));
      P += At - From;
      const TByteText& T = Texts[B[At]];
      if (T.Length != 0) [[likely]] {
        std::memcpy(P, T.Text, 8);
        P += T.Length;
        From = At + 1;
        Mask &= Mask - 1;
      } else {
        // A sequence may run past the block.
        std::size_t K = I + At;
        P = WriteUtf8Sequence(P, S, N, K);
        From = K - I;
        if (From >= Count) break;
        Mask &= ~0u << From; // its continuation bytes are written
      }
      TBlocks::Copy(P, B + From);
      if (Mask == 0) break;
    }
    if (From < Count) {
      P += Count - From;
      From = Count;
    }
    I += From;
  }
  return P;
}

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define QZSCAN_TEXT_AVX2 1

// The same in AVX2, 32 bytes a block, where the processor has it (chosen at run time); the
// writer that uses them is compiled for AVX2 and takes every call into its body (flatten).
struct TAvx2Blocks {
  static constexpr std::size_t Width = 32;
  __attribute__((target("avx2"), no_sanitize_address, no_sanitize_thread)) static unsigned
  Block(char* P, const unsigned char* B) noexcept {
    const __m256i V = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(B));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(P), V);
    const __m256i Special =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(32), V),
                                        _mm256_cmpeq_epi8(V, _mm256_set1_epi8(127))),
                        _mm256_or_si256(_mm256_cmpeq_epi8(V, _mm256_set1_epi8('"')),
                                        _mm256_cmpeq_epi8(V, _mm256_set1_epi8('\\'))));
    return static_cast<unsigned>(_mm256_movemask_epi8(Special));
  }
  __attribute__((target("avx2"), no_sanitize_address, no_sanitize_thread)) static void
  Copy(char* P, const unsigned char* B) noexcept {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(P),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(B)));
  }
};

__attribute__((noinline, target("avx2"), flatten, no_sanitize_address, no_sanitize_thread)) char*
EscapeAvx2(char* P, const unsigned char* S, std::size_t N, const TByteTexts& Texts) noexcept {
  return EscapeBlocks<TAvx2Blocks>(P, S, N, Texts);
}

bool HasAvx2() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
bool UseAvx2 = HasAvx2();

#endif

char* WriteEscaped(char* P, std::string_view Bytes, const TByteTexts& Texts) noexcept {
  const auto* S = reinterpret_cast<const unsigned char*>(Bytes.data());
#if QZSCAN_TEXT_AVX2
  if (UseAvx2) return EscapeAvx2(P, S, Bytes.size(), Texts);
#endif
  return EscapeBlocks<TSse2Blocks>(P, S, Bytes.size(), Texts);
}

#else

char* WriteEscaped(char* P, std::string_view Bytes, const TByteTexts& Texts) noexcept {
  return WriteBytes(P, reinterpret_cast<const unsigned char*>(Bytes.data()), Bytes.size(), 0,
                    Texts);
}

#endif

const TByteTexts& TextsFor(TStringReading Reading) noexcept {
  return Reading == TStringReading::Latin1 ? Latin1Texts : Utf8Texts;
}

} // namespace

bool UseWideTextBlocks(bool Wide) noexcept {
#if QZSCAN_TEXT_AVX2
  UseAvx2 = Wide && HasAvx2();
  return UseAvx2;
#else
  (void)Wide;
  return false;
#endif
}

char* WriteEscapedToken(char* P, std::string_view Bytes, TStringReading Reading) noexcept {
  return WriteEscaped(P, Bytes, TextsFor(Reading));
}

void AppendQuotedToken(TOutputBuffer& Out, std::string_view Bytes, TStringReading Reading) {
  // Chunks bound the room reserved. A chunk takes up to three continuation bytes past its
  // end, so that a UTF-8 sequence is never cut in two.
  constexpr std::size_t Chunk = 16 * 1024;
  Out.Append('"');
  while (!Bytes.empty()) {
    std::size_t N = Bytes.size() < Chunk ? Bytes.size() : Chunk;
    while (N < Bytes.size() && N < Chunk + 3 &&
           (static_cast<unsigned char>(Bytes[N]) & 0xc0) == 0x80)
      ++N;
    char* const Begin = Out.Reserve(EscapedRoom(N));
    Out.Advance(static_cast<std::size_t>(
        WriteEscaped(Begin, Bytes.substr(0, N), TextsFor(Reading)) - Begin));
    Bytes.remove_prefix(N);
  }
  Out.Append('"');
}

std::string EscapedName(std::string_view Name) {
  std::string Text(EscapedRoom(Name.size()), '\0');
  char* const End = WriteEscaped(Text.data(), Name, NameTexts);
  Text.resize(static_cast<std::size_t>(End - Text.data()));
  return Text;
}

} // namespace qzscan
