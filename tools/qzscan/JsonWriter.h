#pragma once

// JSON output of the component's strings, escaped as RFC 8259 requires and written in UTF-8.
// Latin1: each byte b is the character U+00bb (the bytes read as ISO 8859-1), so a reader
// gets the bytes back by encoding the string as Latin-1. Utf8: well-formed UTF-8 sequences
// are their characters, every other byte is U+FFFD.

#include "ExactReads.h"
#include "Options.h"
#include "OutputBuffer.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "text/Block.h"
#include "text/CharClasses.h"

// Under a sanitizer the encoder reads no byte past a string (ExactReads.h).
#define QZSCAN_JSON_EXACT_READS QZSCAN_EXACT_READS

namespace qzscan {

// Appends Bytes as a JSON string, quotes included.
void AppendJsonString(TOutputBuffer& Out, std::string_view Bytes, TStringReading Reading);
void AppendJsonString(std::string& Out, std::string_view Bytes, TStringReading Reading);

// The most bytes AppendJsonString writes for Count bytes, quotes and working room included.
[[nodiscard]] constexpr std::size_t JsonStringRoom(std::size_t Count) noexcept {
  return 6 * Count + 2 + 32;
}

// The encoder takes the body the text layer's probe chose (text/Isa.h); tests choose one
// with zan::simd::TIsaOverride.

// Writes Bytes as the inside of a JSON string, without quotes, at Dest, which has room for
// JsonStringRoom(Bytes.size()) - 2 bytes (the bytes after it may be overwritten); returns the
// bytes written.
std::size_t EncodeJsonString(char* Dest, std::string_view Bytes, TStringReading Reading) noexcept;

// Writes Bytes as a JSON string, quotes included, at Dest, which has room for
// JsonStringRoom(Bytes.size()) bytes (the bytes after the string may be overwritten); returns
// its end. For strings that a record writes in one reservation with the rest of it.
//
// A string of 1 to 16 plain ASCII bytes, the usual tag or attribute name and many a value, is
// one load and one store, without a call. The load reads 16 bytes from the string's
// start: within the page of its last byte, which is mapped; the bytes past its end are never
// used.
inline char* WriteJsonString(char* Dest, std::string_view Bytes, TStringReading Reading) noexcept {
  Dest[0] = '"';
  if constexpr (zan::simd::BaseIsa != zan::simd::EIsa::Scalar && !QZSCAN_JSON_EXACT_READS) {
    using zan::simd::TBlock;
    constexpr std::uintptr_t Page = 4096;
    const std::size_t N = Bytes.size();
    // N - 1 < 16: an empty string may point past the end of its memory.
    if (N - 1 < TBlock::Size &&
        (reinterpret_cast<std::uintptr_t>(Bytes.data()) & (Page - 1)) <= Page - TBlock::Size) {
      const TBlock V = TBlock::Load(Bytes.data());
      if (!V.MaskOf<zan::JsonSpecialChars>().FirstBytes(N).Any()) {
        V.Store(Dest + 1);
        Dest[N + 1] = '"';
        return Dest + N + 2;
      }
    }
  }
  const std::size_t Written = EncodeJsonString(Dest + 1, Bytes, Reading);
  Dest[Written + 1] = '"';
  return Dest + Written + 2;
}

} // namespace qzscan
