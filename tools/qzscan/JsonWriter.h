#pragma once

// JSON output of the component's strings, escaped as RFC 8259 requires and written in UTF-8.
// Latin1: each byte b is the character U+00bb (the bytes read as ISO 8859-1), so a reader
// gets the bytes back by encoding the string as Latin-1. Utf8: well-formed UTF-8 sequences
// are their characters, every other byte is U+FFFD.

#include "Options.h"
#include "OutputBuffer.h"

#include <string>
#include <string_view>

namespace qzscan {

// Appends Bytes as a JSON string, quotes included.
void AppendJsonString(TOutputBuffer& Out, std::string_view Bytes, TStringReading Reading);
void AppendJsonString(std::string& Out, std::string_view Bytes, TStringReading Reading);

// The most bytes AppendJsonString writes for Count bytes, quotes and working room included.
[[nodiscard]] constexpr std::size_t JsonStringRoom(std::size_t Count) noexcept {
  return 6 * Count + 2 + 32;
}

// Whether the encoder uses the widest body the processor has (AVX2), when Widest, or the SSE2
// one; returns whether the AVX2 one is in use. For tests, which check both.
bool UseWidestJsonEncoder(bool Widest) noexcept;

// Writes Bytes as the inside of a JSON string, without quotes, at Dest, which has room for
// JsonStringRoom(Bytes.size()) - 2 bytes (the bytes after it may be overwritten); returns the
// bytes written.
std::size_t EncodeJsonString(char* Dest, std::string_view Bytes, TStringReading Reading) noexcept;

// Writes Bytes as a JSON string, quotes included, at Dest, which has room for
// JsonStringRoom(Bytes.size()) bytes (the bytes after the string may be overwritten); returns
// its end. For strings that a record writes in one reservation with the rest of it.
inline char* WriteJsonString(char* Dest, std::string_view Bytes, TStringReading Reading) noexcept {
  Dest[0] = '"';
  const std::size_t N = EncodeJsonString(Dest + 1, Bytes, Reading);
  Dest[N + 1] = '"';
  return Dest + N + 2;
}

} // namespace qzscan
