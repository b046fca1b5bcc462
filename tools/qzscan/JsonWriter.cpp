#include "JsonWriter.h"

#include "Utf8.h"

#include <array>
#include <cstdint>
#include <cstring>

// Where the compiler can build for AVX2 alongside the baseline, the encoder has an AVX2 body
// too, chosen at run time. A scalar build (ZAN_SIMD=scalar) takes the plain loop.
#if defined(__SSE2__) && !defined(ZAN_SIMD_SCALAR) &&                                              \
    (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define QZSCAN_JSON_AVX2 1
#include <immintrin.h>
#elif defined(__SSE2__) && !defined(ZAN_SIMD_SCALAR)
#include <emmintrin.h>
#endif

namespace qzscan {

namespace {

// What a byte that is not plain ASCII becomes, as one 8-byte store of which Length bytes
// are kept: the escape of a control character, '"' or '\\'; in the Latin-1 reading also the
// two bytes of UTF-8 of a byte from 128 on.
struct TSpecialText {
  char Text[7];
  std::uint8_t Length;
};

constexpr std::array<TSpecialText, 256> MakeSpecialTexts() {
  std::array<TSpecialText, 256> T{};
  constexpr char Hex[] = "0123456789abcdef";
  for (unsigned B = 0; B < 256; ++B) {
    TSpecialText& E = T[B];
    const auto Short = [&E](char C) {
      E.Text[0] = '\\';
      E.Text[1] = C;
      E.Length = 2;
    };
    switch (B) {
    case '"': Short('"'); break;
    case '\\': Short('\\'); break;
    case '\n': Short('n'); break;
    case '\r': Short('r'); break;
    case '\t': Short('t'); break;
    case '\b': Short('b'); break;
    case '\f': Short('f'); break;
    default:
      if (B < 32) {
        const char U[6] = {'\\', 'u', '0', '0', Hex[B >> 4], Hex[B & 15]};
        for (int K = 0; K < 6; ++K) E.Text[K] = U[K];
        E.Length = 6;
      } else if (B >= 128) {
        E.Text[0] = static_cast<char>(0xc0 | (B >> 6));
        E.Text[1] = static_cast<char>(0x80 | (B & 0x3f));
        E.Length = 2;
      } else {
        E.Text[0] = static_cast<char>(B);
        E.Length = 1;
      }
    }
  }
  return T;
}
constexpr std::array<TSpecialText, 256> SpecialTexts = MakeSpecialTexts();

// Writes the bytes from 128 on at S[I] up to End, read as UTF-8; advances I.
[[maybe_unused]] inline char* WriteUtf8Run(char* P, const unsigned char* S, std::size_t N,
                                           std::size_t End, std::size_t& I) noexcept {
  while (I < End && S[I] >= 0x80) {
    const std::size_t L = Utf8SequenceLength(S + I, N - I);
    if (L == 0) {
      std::memcpy(P, "\xef\xbf\xbd", 3); // U+FFFD
      P += 3;
      ++I;
    } else {
      std::memcpy(P, S + I, L);
      P += L;
      I += L;
    }
  }
  return P;
}

#if defined(__SSE2__) && !defined(ZAN_SIMD_SCALAR)

// The encoder's block operations in SSE2: Block copies the 32 bytes at B to P and returns the
// mask of those that are not plain ASCII: below 32 or from 128 on (as signed bytes, both are
// below 32), '"' and '\'; Copy copies 32 bytes.
struct TSse2Blocks {
  static constexpr bool Expands = false;
  template <TStringReading>
  static std::size_t Expand(char*, const unsigned char*, std::size_t) noexcept {
    return 0;
  }
  static unsigned Mask(__m128i V) noexcept {
    const __m128i ControlOrHigh = _mm_cmplt_epi8(V, _mm_set1_epi8(32));
    const __m128i Quote = _mm_cmpeq_epi8(V, _mm_set1_epi8('"'));
    const __m128i Backslash = _mm_cmpeq_epi8(V, _mm_set1_epi8('\\'));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(ControlOrHigh, _mm_or_si128(Quote, Backslash))));
  }
  __attribute__((no_sanitize_address, no_sanitize_thread)) static unsigned
  Block(char* P, const unsigned char* B) noexcept {
    const __m128i Low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(B));
    const __m128i High = _mm_loadu_si128(reinterpret_cast<const __m128i*>(B + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(P), Low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(P + 16), High);
    return Mask(Low) | Mask(High) << 16;
  }
  __attribute__((no_sanitize_address, no_sanitize_thread)) static void
  Copy(char* P, const unsigned char* B) noexcept {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(P),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(B)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(P + 16),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(B + 16)));
  }
};

// Encodes Bytes at Dest, which has room for JsonStringRoom(N) - 2 bytes; returns the bytes
// written. A step takes the next 32 bytes: they are copied as they stand, and when some of
// them are not plain ASCII, each of those is written in turn, the clean bytes since the last
// one copied again before it. Those copies read from the string, not from the output, so a
// block full of quotes and line breaks costs one short step per byte and no wait on the
// stores before it.
//
// A step reads up to 64 bytes from its start: within the string, or, near its end, within
// the page of its last byte, which is mapped; at the very end of a page the rest is encoded
// from a copy (Padded: S is such a copy, with 64 bytes after its end), by Copied. The bytes
// read past the end are never used, so the sanitizers are told not to look.
template <class TBlocks, TStringReading Reading, bool Padded>
__attribute__((no_sanitize_address, no_sanitize_thread)) inline std::size_t
EncodeJson(char* Dest, const unsigned char* S, std::size_t N,
           std::size_t (*Copied)(char*, const unsigned char*, std::size_t) noexcept) noexcept {
  constexpr std::uintptr_t Page = 4096;
  char* P = Dest;
  std::size_t I = 0;
  while (I < N) {
    const std::size_t Remaining = N - I;
    const unsigned char* const B = S + I;
    if (!Padded && Remaining < 64 && (reinterpret_cast<std::uintptr_t>(B) & (Page - 1)) > Page - 64)
      return static_cast<std::size_t>(P - Dest) + Copied(P, B, Remaining);
    const std::size_t Count = Remaining < 32 ? Remaining : 32;
    if constexpr (TBlocks::Expands) {
      if (const std::size_t Written = TBlocks::template Expand<Reading>(P, B, Count)) {
        P += Written;
        I += Count;
        continue;
      }
    }
    unsigned Special = TBlocks::Block(P, B);
    if (Remaining < 32) Special &= (1u << Remaining) - 1;
    if (Special == 0) {
      P += Count;
      I += Count;
      continue;
    }
    // From: the first byte of the block not yet written; the bytes before the first special
    // one are in place already. After each special byte the block's bytes from the next one
    // on are copied again, up to the next special byte or the block's end.
    std::size_t From = 0;
    for (;;) {
      const auto At = static_cast<std::size_t>(__builtin_ctz(Special));
      P += At - From;
      const unsigned char C = B[At];
      if (Reading == TStringReading::Latin1 || C < 0x80) {
        std::memcpy(P, &SpecialTexts[C], 8);
        P += SpecialTexts[C].Length;
        From = At + 1;
        Special &= Special - 1;
      } else {
        // A sequence may run past the block.
        const std::size_t L = Utf8SequenceLength(B + At, N - I - At);
        if (L == 0) {
          std::memcpy(P, "\xef\xbf\xbd", 3); // U+FFFD
          P += 3;
          From = At + 1;
          Special &= Special - 1;
        } else {
          std::memcpy(P, B + At, 4);
          P += L;
          From = At + L;
          if (From >= 32) break;
          Special &= ~0u << From; // its continuation bytes are written
        }
      }
      TBlocks::Copy(P, B + From);
      if (Special == 0) break;
    }
    if (From < Count) {
      P += Count - From;
      From = Count;
    }
    I += From;
  }
  return static_cast<std::size_t>(P - Dest);
}

// The rest of a string, fewer than 64 bytes at S, encoded from a copy; apart, so that the
// encoder itself makes no call but this rare one.
template <TStringReading Reading>
__attribute__((noinline, no_sanitize_address, no_sanitize_thread)) std::size_t
Sse2Copied(char* Dest, const unsigned char* S, std::size_t N) noexcept {
  alignas(16) unsigned char Copy[128] = {};
  std::memcpy(Copy, S, N);
  return EncodeJson<TSse2Blocks, Reading, true>(Dest, Copy, N, nullptr);
}

// Apart (noinline), so that the choice between the bodies costs a jump and no more.
template <TStringReading Reading>
__attribute__((noinline, no_sanitize_address, no_sanitize_thread)) std::size_t
Sse2Encode(char* Dest, const unsigned char* S, std::size_t N) noexcept {
  return EncodeJson<TSse2Blocks, Reading, false>(Dest, S, N, &Sse2Copied<Reading>);
}

#if QZSCAN_JSON_AVX2

// The same in AVX2: a block is one load and one store. The functions that use them are
// compiled for AVX2 and take every call into their bodies (flatten), and run only where the
// processor has it.
struct TAvx2Blocks {
  static constexpr bool Expands = false;
  template <TStringReading>
  static std::size_t Expand(char*, const unsigned char*, std::size_t) noexcept {
    return 0;
  }
  __attribute__((target("avx2"), no_sanitize_address, no_sanitize_thread)) static unsigned
  Block(char* P, const unsigned char* B) noexcept {
    const __m256i V = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(B));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(P), V);
    const __m256i ControlOrHigh = _mm256_cmpgt_epi8(_mm256_set1_epi8(32), V);
    const __m256i Quote = _mm256_cmpeq_epi8(V, _mm256_set1_epi8('"'));
    const __m256i Backslash = _mm256_cmpeq_epi8(V, _mm256_set1_epi8('\\'));
    return static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_or_si256(ControlOrHigh, _mm256_or_si256(Quote, Backslash))));
  }
  __attribute__((target("avx2"), no_sanitize_address, no_sanitize_thread)) static void
  Copy(char* P, const unsigned char* B) noexcept {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(P),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(B)));
  }
};

template <TStringReading Reading>
__attribute__((noinline, target("avx2"), flatten, no_sanitize_address, no_sanitize_thread))
std::size_t
Avx2Copied(char* Dest, const unsigned char* S, std::size_t N) noexcept {
  alignas(32) unsigned char Copy[128] = {};
  std::memcpy(Copy, S, N);
  return EncodeJson<TAvx2Blocks, Reading, true>(Dest, Copy, N, nullptr);
}

template <TStringReading Reading>
__attribute__((noinline, target("avx2"), flatten, no_sanitize_address, no_sanitize_thread))
std::size_t
Avx2Encode(char* Dest, const unsigned char* S, std::size_t N) noexcept {
  return EncodeJson<TAvx2Blocks, Reading, false>(Dest, S, N, &Avx2Copied<Reading>);
}

bool HasAvx2() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

#define QZSCAN_JSON_AVX512_TARGET                                                                  \
  "avx2,bmi2,popcnt,avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2"

// The AVX2 blocks, and a step for a block whose bytes that are not plain ASCII each become
// two: '"', '\\', the control characters with a letter of their own and, in the Latin-1
// reading, the bytes from 128 on. In markup those are nearly all of them (quotes and line
// breaks), and such a block, however many it holds, is written in a few instructions: each
// byte is paired with its first byte of two, and the pairs are packed, those of the plain
// bytes as their one byte.
struct TAvx512Blocks : TAvx2Blocks {
  static constexpr bool Expands = true;

  // The letter of each control character's short escape; 0: it is written as \u00XX.
  static constexpr std::array<char, 32> ShortLetters = [] {
    std::array<char, 32> T{};
    T['\b'] = 'b';
    T['\t'] = 't';
    T['\n'] = 'n';
    T['\f'] = 'f';
    T['\r'] = 'r';
    return T;
  }();
  // Byte 2i of the pairs is the first byte of byte i, byte 2i + 1 its second one.
  static constexpr std::array<unsigned char, 64> PairOrder = [] {
    std::array<unsigned char, 64> T{};
    for (unsigned I = 0; I < 32; ++I) {
      T[2 * I] = static_cast<unsigned char>(I);
      T[2 * I + 1] = static_cast<unsigned char>(64 + I);
    }
    return T;
  }();

  // Writes the Count (from 1 to 32) bytes at B at P, which has room for 6 * Count + 32 bytes,
  // when each byte that is not plain ASCII among them becomes two; returns the bytes written,
  // or 0 when some byte is written otherwise (nothing is then written). Plain blocks take the
  // same way: whether a block of markup holds a quote or a line break is anyone's guess.
  template <TStringReading Reading>
  __attribute__((target(QZSCAN_JSON_AVX512_TARGET), no_sanitize_address,
                 no_sanitize_thread)) static std::size_t
  Expand(char* P, const unsigned char* B, std::size_t Count) noexcept {
    const __m256i V = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(B));
    const std::uint32_t Used = ~0u >> (32 - Count);
    const __mmask32 High = _mm256_movepi8_mask(V);
    const __mmask32 Special = (_mm256_cmpgt_epi8_mask(_mm256_set1_epi8(32), V) |
                               _mm256_cmpeq_epi8_mask(V, _mm256_set1_epi8('"')) |
                               _mm256_cmpeq_epi8_mask(V, _mm256_set1_epi8('\\'))) &
                              Used;
    if (Reading == TStringReading::Utf8 && (High & Special) != 0) return 0;
    // The bytes past Count are left out only at the end: the lookup waits for no mask of
    // them.
    const __mmask32 Control = _mm256_cmplt_epu8_mask(V, _mm256_set1_epi8(32));
    const __m256i Letters = _mm256_maskz_permutexvar_epi8(
        Control, V, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ShortLetters.data())));
    if ((_mm256_mask_cmpeq_epi8_mask(Control, Letters, _mm256_setzero_si256()) & Used) != 0)
      return 0;
    // A byte b from 128 on is 0xc0 | b >> 6, then 0x80 | (b & 0x3f); an escape is '\\', then
    // the letter or the byte itself.
    __m256i Second = _mm256_mask_blend_epi8(Control, V, Letters);
    Second = _mm256_mask_blend_epi8(High, Second,
                                    _mm256_and_si256(V, _mm256_set1_epi8(static_cast<char>(0xbf))));
    __m256i First = _mm256_mask_blend_epi8(High, _mm256_set1_epi8('\\'),
                                           _mm256_set1_epi8(static_cast<char>(0xc2)));
    First =
        _mm256_mask_blend_epi8(_mm256_cmpge_epu8_mask(V, _mm256_set1_epi8(static_cast<char>(0xc0))),
                               First, _mm256_set1_epi8(static_cast<char>(0xc3)));
    const __m512i Pairs = _mm512_permutex2var_epi8(_mm512_castsi256_si512(First),
                                                   _mm512_loadu_si512(PairOrder.data()),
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
};

template <TStringReading Reading>
__attribute__((noinline, target(QZSCAN_JSON_AVX512_TARGET), flatten, no_sanitize_address,
               no_sanitize_thread)) std::size_t
Avx512Copied(char* Dest, const unsigned char* S, std::size_t N) noexcept {
  alignas(32) unsigned char Copy[128] = {};
  std::memcpy(Copy, S, N);
  return EncodeJson<TAvx512Blocks, Reading, true>(Dest, Copy, N, nullptr);
}

template <TStringReading Reading>
__attribute__((noinline, target(QZSCAN_JSON_AVX512_TARGET), flatten, no_sanitize_address,
               no_sanitize_thread)) std::size_t
Avx512Encode(char* Dest, const unsigned char* S, std::size_t N) noexcept {
  return EncodeJson<TAvx512Blocks, Reading, false>(Dest, S, N, &Avx512Copied<Reading>);
}

bool HasAvx512() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
         __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("avx512vbmi2");
}

// Set once before main, changed only by tests.
bool UseAvx2 = HasAvx2();
bool UseAvx512 = HasAvx512();

#endif

#else

// Escaped: the control characters 0-31, '"' and '\'.
constexpr std::array<bool, 256> MakeJsonEscapes() {
  std::array<bool, 256> T{};
  for (int B = 0; B < 32; ++B) T[static_cast<std::size_t>(B)] = true;
  T['"'] = true;
  T['\\'] = true;
  return T;
}
constexpr std::array<bool, 256> JsonEscapes = MakeJsonEscapes();

template <TStringReading Reading>
std::size_t EncodeJson(char* Dest, const unsigned char* S, std::size_t N) noexcept {
  char* P = Dest;
  for (std::size_t I = 0; I < N;) {
    const unsigned char B = S[I];
    if (B >= 0x80 && Reading == TStringReading::Utf8) {
      P = WriteUtf8Run(P, S, N, I + 1, I);
    } else if (JsonEscapes[B] || B >= 0x80) {
      std::memcpy(P, &SpecialTexts[B], 8);
      P += SpecialTexts[B].Length;
      ++I;
    } else {
      *P++ = static_cast<char>(B);
      ++I;
    }
  }
  return static_cast<std::size_t>(P - Dest);
}

#endif

} // namespace

std::size_t EncodeJsonString(char* Dest, std::string_view Bytes, TStringReading Reading) noexcept {
  const auto* S = reinterpret_cast<const unsigned char*>(Bytes.data());
#if QZSCAN_JSON_AVX2
  if (UseAvx512)
    return Reading == TStringReading::Latin1
               ? Avx512Encode<TStringReading::Latin1>(Dest, S, Bytes.size())
               : Avx512Encode<TStringReading::Utf8>(Dest, S, Bytes.size());
  if (UseAvx2)
    return Reading == TStringReading::Latin1
               ? Avx2Encode<TStringReading::Latin1>(Dest, S, Bytes.size())
               : Avx2Encode<TStringReading::Utf8>(Dest, S, Bytes.size());
#endif
#if defined(__SSE2__) && !defined(ZAN_SIMD_SCALAR)
  return Reading == TStringReading::Latin1
             ? Sse2Encode<TStringReading::Latin1>(Dest, S, Bytes.size())
             : Sse2Encode<TStringReading::Utf8>(Dest, S, Bytes.size());
#else
  return Reading == TStringReading::Latin1
             ? EncodeJson<TStringReading::Latin1>(Dest, S, Bytes.size())
             : EncodeJson<TStringReading::Utf8>(Dest, S, Bytes.size());
#endif
}

TJsonEncoderBody UseJsonEncoderBody(TJsonEncoderBody Body) noexcept {
#if QZSCAN_JSON_AVX2
  UseAvx512 = Body >= TJsonEncoderBody::Avx512 && HasAvx512();
  UseAvx2 = Body >= TJsonEncoderBody::Avx2 && HasAvx2();
  return UseAvx512 ? TJsonEncoderBody::Avx512
         : UseAvx2 ? TJsonEncoderBody::Avx2
                   : TJsonEncoderBody::Sse2;
#elif defined(__SSE2__) && !defined(ZAN_SIMD_SCALAR)
  (void)Body;
  return TJsonEncoderBody::Sse2;
#else
  (void)Body;
  return TJsonEncoderBody::Plain;
#endif
}

void AppendJsonString(TOutputBuffer& Out, std::string_view Bytes, TStringReading Reading) {
  // Chunks bound the room reserved: a byte becomes at most six. A chunk takes up to three
  // continuation bytes past its end, so that a UTF-8 sequence is never cut in two.
  constexpr std::size_t Chunk = 16 * 1024;
  if (Bytes.size() <= Chunk) {
    char* const Begin = Out.Reserve(JsonStringRoom(Bytes.size()));
    Out.Advance(static_cast<std::size_t>(WriteJsonString(Begin, Bytes, Reading) - Begin));
    return;
  }
  Out.Append('"');
  while (!Bytes.empty()) {
    std::size_t N = Bytes.size() < Chunk ? Bytes.size() : Chunk;
    while (N < Bytes.size() && N < Chunk + 3 &&
           (static_cast<unsigned char>(Bytes[N]) & 0xc0) == 0x80)
      ++N;
    Out.Advance(EncodeJsonString(Out.Reserve(JsonStringRoom(N)), Bytes.substr(0, N), Reading));
    Bytes.remove_prefix(N);
  }
  Out.Append('"');
}

void AppendJsonString(std::string& Out, std::string_view Bytes, TStringReading Reading) {
  const std::size_t Old = Out.size();
  Out.resize(Old + JsonStringRoom(Bytes.size()));
  Out[Old] = '"';
  const std::size_t N = EncodeJsonString(Out.data() + Old + 1, Bytes, Reading);
  Out[Old + 1 + N] = '"';
  Out.resize(Old + N + 2);
}

} // namespace qzscan
