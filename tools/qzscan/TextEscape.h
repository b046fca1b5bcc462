#pragma once

// Tokens for people: in double quotes, on one line, readable on a UTF-8 terminal.

#include "OutputBuffer.h"

#include <string_view>

namespace qzscan {

// Appends Bytes in double quotes: '"' and '\' with a backslash, CR, LF and TAB as \r \n \t,
// the other control characters (0-31, 127-159) as \xHH, and 160-255 as their ISO 8859-1
// characters in UTF-8.
void AppendQuotedToken(TOutputBuffer& Out, std::string_view Bytes);

} // namespace qzscan
