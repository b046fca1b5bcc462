#pragma once

// Tokens and file names for people: on one line, readable on a UTF-8 terminal, with every
// byte that could not be shown as it is written as an escape.

#include "Options.h"
#include "OutputBuffer.h"

#include <string>
#include <string_view>

namespace qzscan {

// Appends Bytes in double quotes: '"' and '\' with a backslash, CR, LF and TAB as \r \n \t,
// the other control characters (0-31, 127) as \xHH. Latin1: 128-159 as \xHH too, 160-255 as
// their ISO 8859-1 characters in UTF-8. Utf8: well-formed sequences as they are, except
// U+0080-U+009F as \u0080-\u009f; every other byte as \xHH.
void AppendQuotedToken(TOutputBuffer& Out, std::string_view Bytes, TStringReading Reading);

// The room WriteEscapedToken needs for Count bytes: six bytes a byte and the 32 that a block
// store may write past the end.
[[nodiscard]] constexpr std::size_t EscapedRoom(std::size_t Count) noexcept {
  return 6 * Count + 32;
}

// Writes Bytes at P as AppendQuotedToken does, without the quotes, and returns the end. P has
// room for EscapedRoom(Bytes.size()) bytes; those after the end may be overwritten. Bytes
// must not end within a UTF-8 sequence that goes on after it: a sequence cut there is
// escaped byte by byte.
char* WriteEscapedToken(char* P, std::string_view Bytes, TStringReading Reading) noexcept;

// A file name as qzscan prints it in headers, summaries and messages, read as UTF-8: the
// escapes of AppendQuotedToken for '\' and what cannot be shown, no quotes added, and '"'
// left as it is.
[[nodiscard]] std::string EscapedName(std::string_view Name);

} // namespace qzscan
