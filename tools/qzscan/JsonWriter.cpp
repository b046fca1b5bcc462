#include "JsonWriter.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qzscan {

namespace {

// What a byte becomes: itself, an escape, or two bytes of UTF-8.
enum : std::uint8_t { jcPlain = 0, jcEscape = 1, jcLatin1 = 2 };

// Escaped: the control characters 0-31, '"' and '\'. Two UTF-8 bytes: 128-255.
constexpr std::array<std::uint8_t, 256> MakeJsonClasses() {
  std::array<std::uint8_t, 256> T{};
  for (int B = 0; B < 32; ++B) T[static_cast<std::size_t>(B)] = jcEscape;
  T['"'] = jcEscape;
  T['\\'] = jcEscape;
  for (int B = 128; B < 256; ++B) T[static_cast<std::size_t>(B)] = jcLatin1;
  return T;
}
constexpr std::array<std::uint8_t, 256> JsonClasses = MakeJsonClasses();

inline std::uint8_t ClassOf(char C) noexcept {
  return JsonClasses[static_cast<unsigned char>(C)];
}

// Writes one escaped byte at P, returns the bytes written.
std::size_t WriteEscape(char* P, unsigned char B) noexcept {
  static constexpr char Hex[] = "0123456789abcdef";
  char Short = 0;
  switch (B) {
  case '"': Short = '"'; break;
  case '\\': Short = '\\'; break;
  case '\n': Short = 'n'; break;
  case '\r': Short = 'r'; break;
  case '\t': Short = 't'; break;
  case '\b': Short = 'b'; break;
  case '\f': Short = 'f'; break;
  default: break;
  }
  P[0] = '\\';
  if (Short != 0) {
    P[1] = Short;
    return 2;
  }
  std::memcpy(P + 1, "u00", 3);
  P[4] = Hex[B >> 4];
  P[5] = Hex[B & 15];
  return 6;
}

// Index of the first byte at or after I that is not plain: sixteen at a time where SSE2 is
// there (a signed compare below 32 catches the control bytes and every byte from 128 on).
std::size_t PlainRunEnd(std::string_view Bytes, std::size_t I) noexcept {
  const std::size_t N = Bytes.size();
#if defined(__SSE2__)
  const __m128i Space = _mm_set1_epi8(32), Quote = _mm_set1_epi8('"'),
                Backslash = _mm_set1_epi8('\\');
  for (; I + 16 <= N; I += 16) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes.data() + I));
    const __m128i Special =
        _mm_or_si128(_mm_cmplt_epi8(V, Space),
                     _mm_or_si128(_mm_cmpeq_epi8(V, Quote), _mm_cmpeq_epi8(V, Backslash)));
    if (const int M = _mm_movemask_epi8(Special))
      return I + static_cast<std::size_t>(__builtin_ctz(M));
  }
#endif
  while (I < N && ClassOf(Bytes[I]) == jcPlain) ++I;
  return I;
}

// Encodes Bytes at Dest, which has room for six bytes per byte; returns the bytes written.
std::size_t EncodeJson(char* Dest, std::string_view Bytes) noexcept {
  char* P = Dest;
  const std::size_t N = Bytes.size();
  std::size_t I = 0;
  while (I < N) {
    // A run of plain bytes goes over in one copy.
    const std::size_t Run = PlainRunEnd(Bytes, I);
    std::memcpy(P, Bytes.data() + I, Run - I);
    P += Run - I;
    I = Run;
    // Then byte by byte while plain bytes come only a few at a time, as in text that is not
    // ASCII, where nearly every byte becomes two; back to the run copy after 8 plain bytes.
    for (std::size_t Plain = 0; I < N && Plain < 8; ++I) {
      const auto B = static_cast<unsigned char>(Bytes[I]);
      switch (JsonClasses[B]) {
      case jcPlain:
        *P++ = static_cast<char>(B);
        ++Plain;
        break;
      case jcLatin1:
        *P++ = static_cast<char>(0xc0 | (B >> 6));
        *P++ = static_cast<char>(0x80 | (B & 0x3f));
        Plain = 0;
        break;
      default:
        P += WriteEscape(P, B);
        Plain = 0;
        break;
      }
    }
  }
  return static_cast<std::size_t>(P - Dest);
}

} // namespace

void AppendJsonString(TOutputBuffer& Out, std::string_view Bytes) {
  // Chunks bound the room reserved: a byte becomes at most six.
  constexpr std::size_t Chunk = 16 * 1024;
  Out.Append('"');
  while (!Bytes.empty()) {
    const std::string_view Piece = Bytes.substr(0, Chunk);
    Out.Advance(EncodeJson(Out.Reserve(6 * Piece.size()), Piece));
    Bytes.remove_prefix(Piece.size());
  }
  Out.Append('"');
}

void AppendJsonString(std::string& Out, std::string_view Bytes) {
  const std::size_t Old = Out.size();
  Out.resize(Old + 6 * Bytes.size() + 2);
  Out[Old] = '"';
  const std::size_t N = EncodeJson(Out.data() + Old + 1, Bytes);
  Out[Old + 1 + N] = '"';
  Out.resize(Old + N + 2);
}

} // namespace qzscan
