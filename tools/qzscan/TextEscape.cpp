#include "TextEscape.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace qzscan {

namespace {

enum : std::uint8_t { tcPlain = 0, tcEscape = 1, tcLatin1 = 2 };

// Escaped: 0-31, '"', '\', 127-159. Two UTF-8 bytes: 160-255.
constexpr std::array<std::uint8_t, 256> MakeTextClasses() {
  std::array<std::uint8_t, 256> T{};
  for (int B = 0; B < 32; ++B) T[static_cast<std::size_t>(B)] = tcEscape;
  T['"'] = tcEscape;
  T['\\'] = tcEscape;
  for (int B = 127; B < 160; ++B) T[static_cast<std::size_t>(B)] = tcEscape;
  for (int B = 160; B < 256; ++B) T[static_cast<std::size_t>(B)] = tcLatin1;
  return T;
}
constexpr std::array<std::uint8_t, 256> TextClasses = MakeTextClasses();

} // namespace

void AppendQuotedToken(TOutputBuffer& Out, std::string_view Bytes) {
  static constexpr char Hex[] = "0123456789abcdef";
  constexpr std::size_t Chunk = 16 * 1024;
  Out.Append('"');
  while (!Bytes.empty()) {
    const std::size_t N = Bytes.size() < Chunk ? Bytes.size() : Chunk;
    char* const Begin = Out.Reserve(4 * N);
    char* P = Begin;
    for (std::size_t I = 0; I < N; ++I) {
      const auto B = static_cast<unsigned char>(Bytes[I]);
      switch (TextClasses[B]) {
      case tcPlain: *P++ = static_cast<char>(B); break;
      case tcLatin1:
        *P++ = static_cast<char>(0xc0 | (B >> 6));
        *P++ = static_cast<char>(0x80 | (B & 0x3f));
        break;
      default:
        *P++ = '\\';
        if (B == '"' || B == '\\')
          *P++ = static_cast<char>(B);
        else if (B == '\r')
          *P++ = 'r';
        else if (B == '\n')
          *P++ = 'n';
        else if (B == '\t')
          *P++ = 't';
        else {
          *P++ = 'x';
          *P++ = Hex[B >> 4];
          *P++ = Hex[B & 15];
        }
      }
    }
    Out.Advance(static_cast<std::size_t>(P - Begin));
    Bytes.remove_prefix(N);
  }
  Out.Append('"');
}

} // namespace qzscan
