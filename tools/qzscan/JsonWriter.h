#pragma once

// JSON output of the component's strings. Each byte b is the character U+00bb (the bytes are
// ISO 8859-1 text), escaped as RFC 8259 requires and written in UTF-8, so a reader gets the
// bytes back by encoding the string as Latin-1.

#include "OutputBuffer.h"

#include <string>
#include <string_view>

namespace qzscan {

// Appends Bytes as a JSON string, quotes included.
void AppendJsonString(TOutputBuffer& Out, std::string_view Bytes);
void AppendJsonString(std::string& Out, std::string_view Bytes);

} // namespace qzscan
