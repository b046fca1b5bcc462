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

// A file name as qzscan prints it in headers, summaries and messages, read as UTF-8: the
// escapes of AppendQuotedToken for '\' and what cannot be shown, no quotes added, and '"'
// left as it is.
[[nodiscard]] std::string EscapedName(std::string_view Name);

} // namespace qzscan
