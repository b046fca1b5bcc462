#pragma once

// The text the component scans for a document's bytes: lines end at CR LF, LF or a lone CR,
// each line is followed by CR LF, and the text ends before the first NUL byte.

#include <string>
#include <string_view>

namespace zanpy {

std::string ComponentText(std::string_view Bytes);

} // namespace zanpy
