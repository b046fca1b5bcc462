#pragma once

// The longest text the scanner takes.

#include "../text/Namespace.h"

#include <cstddef>

namespace zan::inline ZAN_RT_NS {

/// The longest text the scanner takes. Positions are 32-bit signed and 1-based, and the
/// position after the last byte stands for the end of the text, so that position has to fit
/// as well: 2,147,483,646 bytes, one less than the largest 32-bit value.
inline constexpr std::size_t MaxDocumentLength = 2147483646u;

} // namespace zan::inline ZAN_RT_NS
