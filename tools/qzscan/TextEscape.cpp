#include "TextEscape.h"

#include "Utf8.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(ZAN_SIMD_SCALAR)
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

char* WriteEscape(char* P, unsigned char B) noexcept {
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

// Bytes from 128 on at S[I]; advances I past what was written. P has room for six bytes per
// byte consumed.
char* WriteHigh(char* P, const unsigned char* S, std::size_t N, std::size_t& I,
                TStringReading Reading) noexcept {
  const unsigned B = S[I];
  if (Reading == TStringReading::Latin1) {
    ++I;
    if (B < 160) return WriteEscape(P, static_cast<unsigned char>(B));
    *P++ = static_cast<char>(0xc0 | (B >> 6));
    *P++ = static_cast<char>(0x80 | (B & 0x3f));
    return P;
  }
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

// One byte that is not plain at S[I]: a control character, '"', '\\', 127 or a byte from 128
// on; advances I past what was written.
inline char* WriteSpecial(char* P, const unsigned char* S, std::size_t N, std::size_t& I,
                          TStringReading Reading, bool EscapeQuote) noexcept {
  const unsigned char B = S[I];
  if (B >= 128) return WriteHigh(P, S, N, I, Reading);
  ++I;
  if (B == '"' && !EscapeQuote) {
    *P++ = '"';
    return P;
  }
  return WriteEscape(P, B);
}

#if defined(__SSE2__) && !defined(ZAN_SIMD_SCALAR)

// The bytes of V that are not plain: below 32 or from 128 on (both below 32 as signed bytes),
// '"', '\\' and 127.
inline unsigned SpecialMask(__m128i V) noexcept {
  const __m128i Special = _mm_or_si128(
      _mm_or_si128(_mm_cmplt_epi8(V, _mm_set1_epi8(32)), _mm_cmpeq_epi8(V, _mm_set1_epi8(127))),
      _mm_or_si128(_mm_cmpeq_epi8(V, _mm_set1_epi8('"')), _mm_cmpeq_epi8(V, _mm_set1_epi8('\\'))));
  return static_cast<unsigned>(_mm_movemask_epi8(Special));
}

// Sixteen bytes at a time: each block is stored whole, and the cursor goes on to its first
// byte that is not plain. The last bytes are read as a block too when the sixteen bytes from
// them stay within the page of the last one, which is mapped; the bytes past the end are
// never used, so the sanitizers are told not to look.
__attribute__((no_sanitize_address, no_sanitize_thread)) char*
WriteEscaped(char* P, std::string_view Bytes, TStringReading Reading, bool EscapeQuote) noexcept {
  constexpr std::uintptr_t Page = 4096;
  const auto* S = reinterpret_cast<const unsigned char*>(Bytes.data());
  const std::size_t N = Bytes.size();
  std::size_t I = 0;
  while (I < N) {
    const std::size_t Left = N - I;
    unsigned Mask;
    __m128i V;
    if (Left >= 16) {
      V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + I));
      Mask = SpecialMask(V);
    } else if ((reinterpret_cast<std::uintptr_t>(S + I) & (Page - 1)) <= Page - 16) {
      V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + I));
      Mask = SpecialMask(V) | (0xffffu << Left); // past the end: a stop
    } else {
      // The last bytes before a page end: one at a time.
      for (; I < N;) {
        if (TextClasses[S[I]] == tcPlain)
          *P++ = static_cast<char>(S[I++]);
        else
          P = WriteSpecial(P, S, N, I, Reading, EscapeQuote);
      }
      return P;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(P), V);
    if (Mask == 0) {
      P += 16;
      I += 16;
      continue;
    }
    const auto Plain = static_cast<std::size_t>(__builtin_ctz(Mask));
    P += Plain;
    I += Plain;
    if (I < N) P = WriteSpecial(P, S, N, I, Reading, EscapeQuote);
  }
  return P;
}

#else

char* WriteEscaped(char* P, std::string_view Bytes, TStringReading Reading,
                   bool EscapeQuote) noexcept {
  const auto* S = reinterpret_cast<const unsigned char*>(Bytes.data());
  const std::size_t N = Bytes.size();
  for (std::size_t I = 0; I < N;) {
    if (TextClasses[S[I]] == tcPlain)
      *P++ = static_cast<char>(S[I++]);
    else
      P = WriteSpecial(P, S, N, I, Reading, EscapeQuote);
  }
  return P;
}

#endif

} // namespace

char* WriteEscapedToken(char* P, std::string_view Bytes, TStringReading Reading) noexcept {
  return WriteEscaped(P, Bytes, Reading, true);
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
    Out.Advance(
        static_cast<std::size_t>(WriteEscaped(Begin, Bytes.substr(0, N), Reading, true) - Begin));
    Bytes.remove_prefix(N);
  }
  Out.Append('"');
}

std::string EscapedName(std::string_view Name) {
  std::string Text(EscapedRoom(Name.size()), '\0');
  char* const End = WriteEscaped(Text.data(), Name, TStringReading::Utf8, false);
  Text.resize(static_cast<std::size_t>(End - Text.data()));
  return Text;
}

} // namespace qzscan
