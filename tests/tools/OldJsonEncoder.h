#pragma once

// The JSON string encoder qzscan had before its 32-byte writer, kept as the reference that
// the writer's Latin-1 output must equal byte for byte.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qztest::old_json {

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

// Writes one escaped byte at P, returns the bytes written.
inline std::size_t WriteEscape(char* P, unsigned char B) noexcept {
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

// Every byte that needs no escape as it is written: itself below 128, two bytes of UTF-8 from
// 128 on. Written as two bytes always, of which the cursor keeps one or two, so a mix of
// ASCII and other bytes costs no branch per byte.
constexpr std::array<std::uint16_t, 256> MakeUtf8Pairs() {
  std::array<std::uint16_t, 256> T{};
  for (unsigned B = 0; B < 256; ++B)
    T[B] = B < 128 ? static_cast<std::uint16_t>(B)
                   : static_cast<std::uint16_t>((0xc0 | (B >> 6)) | ((0x80 | (B & 0x3f)) << 8));
  return T;
}
constexpr std::array<std::uint16_t, 256> Utf8Pairs = MakeUtf8Pairs();

// Writes Count bytes that need no escape; P has room for two bytes per byte.
inline char* WriteUnescaped(char* P, const char* Bytes, std::size_t Count) noexcept {
  for (std::size_t I = 0; I < Count; ++I) {
    const auto B = static_cast<unsigned char>(Bytes[I]);
    std::memcpy(P, &Utf8Pairs[B], 2);
    P += 1 + (B >> 7);
  }
  return P;
}

// Encodes Bytes at Dest, which has room for six bytes per byte; returns the bytes written.
inline std::size_t EncodeJson(char* Dest, std::string_view Bytes) noexcept {
  char* P = Dest;
  const char* const S = Bytes.data();
  const std::size_t N = Bytes.size();
  std::size_t I = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: ASCII without escapes is copied whole; otherwise the bytes up
  // to the first that needs an escape are written unescaped, then that one escaped.
  const __m128i Below32 = _mm_set1_epi8(31), Quote = _mm_set1_epi8('"'),
                Backslash = _mm_set1_epi8('\\');
  while (I + 16 <= N) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + I));
    const __m128i Control = _mm_cmpeq_epi8(_mm_min_epu8(V, Below32), V);
    const unsigned Escapes = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        Control, _mm_or_si128(_mm_cmpeq_epi8(V, Quote), _mm_cmpeq_epi8(V, Backslash)))));
    if (Escapes == 0) {
      if (_mm_movemask_epi8(V) == 0) {
        std::memcpy(P, S + I, 16);
        P += 16;
      } else {
        P = WriteUnescaped(P, S + I, 16);
      }
      I += 16;
      continue;
    }
    const std::size_t Clean = static_cast<std::size_t>(__builtin_ctz(Escapes));
    P = WriteUnescaped(P, S + I, Clean);
    P += WriteEscape(P, static_cast<unsigned char>(S[I + Clean]));
    I += Clean + 1;
  }
#endif
  for (; I < N; ++I) {
    const auto B = static_cast<unsigned char>(S[I]);
    if (JsonClasses[B] == jcEscape)
      P += WriteEscape(P, B);
    else
      P = WriteUnescaped(P, S + I, 1);
  }
  return static_cast<std::size_t>(P - Dest);
}

// The string with its quotes, as the old writer appended it.
inline std::string Encode(std::string_view Bytes) {
  std::string Out(6 * Bytes.size() + 2, '\0');
  Out[0] = '"';
  const std::size_t N = EncodeJson(Out.data() + 1, Bytes);
  Out[1 + N] = '"';
  Out.resize(N + 2);
  return Out;
}

} // namespace qztest::old_json
