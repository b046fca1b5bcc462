#include "JsonWriter.h"

#include "Utf8.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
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

#if defined(__SSE2__)

// The bytes of V that are not plain ASCII: below 32 or from 128 on (as signed bytes, both
// are below 32), '"' and '\\'.
inline unsigned SpecialMask(__m128i V) noexcept {
  const __m128i ControlOrHigh = _mm_cmplt_epi8(V, _mm_set1_epi8(32));
  const __m128i Quote = _mm_cmpeq_epi8(V, _mm_set1_epi8('"'));
  const __m128i Backslash = _mm_cmpeq_epi8(V, _mm_set1_epi8('\\'));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(ControlOrHigh, _mm_or_si128(Quote, Backslash))));
}

inline void Copy32(char* P, const unsigned char* S) noexcept {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(P),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(S)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(P + 16),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + 16)));
}

// Encodes Bytes at Dest, which has room for JsonStringRoom(N) - 2 bytes; returns the bytes
// written. A step takes the next 32 bytes: they are copied as they stand, and when some of
// them are not plain ASCII, each of those is written in turn, the clean bytes since the last
// one copied before it with two 16-byte stores. Those copies read from the string, not from
// the output, so a block full of quotes and line breaks costs one short step per byte and
// no wait on the stores before it.
//
// A step reads up to 64 bytes from its start: within the string, or, near its end, within
// the page of its last byte, which is mapped; at the very end of a page the rest is encoded
// from a copy (Padded: S is such a copy, with 64 bytes after its end). The bytes read past the
// end are never used, so the sanitizers are told not to look.
template <TStringReading Reading, bool Padded = false>
__attribute__((no_sanitize_address, no_sanitize_thread)) std::size_t
EncodeJson(char* Dest, const unsigned char* S, std::size_t N) noexcept;

// The rest of a string, fewer than 64 bytes at S, encoded from a copy; apart, so that the
// encoder itself makes no call.
template <TStringReading Reading>
__attribute__((noinline)) std::size_t EncodeCopy(char* Dest, const unsigned char* S,
                                                 std::size_t N) noexcept {
  alignas(16) unsigned char Copy[128] = {};
  std::memcpy(Copy, S, N);
  return EncodeJson<Reading, true>(Dest, Copy, N);
}

template <TStringReading Reading, bool Padded>
std::size_t EncodeJson(char* Dest, const unsigned char* S, std::size_t N) noexcept {
  constexpr std::uintptr_t Page = 4096;
  char* P = Dest;
  std::size_t I = 0;
  while (I < N) {
    const std::size_t Remaining = N - I;
    const unsigned char* const B = S + I;
    if (!Padded && Remaining < 64 && (reinterpret_cast<std::uintptr_t>(B) & (Page - 1)) > Page - 64)
      return static_cast<std::size_t>(P - Dest) + EncodeCopy<Reading>(P, B, Remaining);
    const __m128i Low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(B));
    const __m128i High = _mm_loadu_si128(reinterpret_cast<const __m128i*>(B + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(P), Low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(P + 16), High);
    unsigned Special = SpecialMask(Low) | SpecialMask(High) << 16;
    const std::size_t Count = Remaining < 32 ? Remaining : 32;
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
      Copy32(P, B + From);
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
  return Reading == TStringReading::Latin1
             ? EncodeJson<TStringReading::Latin1>(Dest, S, Bytes.size())
             : EncodeJson<TStringReading::Utf8>(Dest, S, Bytes.size());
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
