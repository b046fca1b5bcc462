#include "TextEscape.h"

#include "Utf8.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "ExactReads.h"
#include "text/Block.h"
#include "text/CharClasses.h"
#include "text/Isa.h"

namespace qzscan {

namespace {

enum : std::uint8_t { tcPlain = 0, tcEscape = 1, tcHigh = 2 };

// From the text layer's sets: escaped, TextEscapedChars; from 128 on the reading decides.
constexpr std::array<std::uint8_t, 256> MakeTextClasses() {
  std::array<std::uint8_t, 256> T{};
  for (unsigned B = 0; B < 256; ++B) {
    const auto C = static_cast<unsigned char>(B);
    T[B] = zan::TextEscapedChars.Contains(C) ? tcEscape
           : zan::NonAsciiChars.Contains(C)  ? tcHigh
                                             : tcPlain;
  }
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

// The block loop, once portable and once for AVX2.
#define ZAN_QZSCAN_KERNEL "TextKernel.inc"
#include "KernelStamps.inc"

// In the body the text layer chose (text/Isa.h): 32-byte blocks with AVX2 (on a processor
// with AVX-512 too), 16-byte ones with SSE2 or NEON, where escapes often come several to a
// block; a byte at a time in a scalar build.
char* WriteEscaped(char* P, std::string_view Bytes, const TByteTexts& Texts) noexcept {
  using zan::simd::EIsa;
  using zan::simd::TBlockOf;
  const auto* S = reinterpret_cast<const unsigned char*>(Bytes.data());
  const std::size_t N = Bytes.size();
  switch (zan::simd::WideIsa()) {
#if ZAN_TEXT_HAS_AVX2
  case EIsa::Avx512:
  case EIsa::Avx2: return avx2::Escape<TBlockOf<32, EIsa::Avx2>>(P, S, N, Texts);
#endif
#if ZAN_TEXT_HAS_SSE2
  case EIsa::Sse2: return portable::Escape<TBlockOf<16, EIsa::Sse2>>(P, S, N, Texts);
#endif
#if ZAN_TEXT_HAS_NEON
  case EIsa::Neon: return portable::Escape<TBlockOf<16, EIsa::Neon>>(P, S, N, Texts);
#endif
  default: return WriteBytes(P, S, N, 0, Texts);
  }
}

const TByteTexts& TextsFor(TStringReading Reading) noexcept {
  return Reading == TStringReading::Latin1 ? Latin1Texts : Utf8Texts;
}

} // namespace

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
