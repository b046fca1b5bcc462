#pragma once

// The constant entity-name table of the character reference decoder: the 100 names the system
// knows, by character code. Internal to the library: neither installed nor exported.

#include "../text/Namespace.h"

#include <string_view>

namespace zan::inline ZAN_RT_NS {

// The name of the character with code Code (0 .. 255), or an empty view.
[[nodiscard]] ZAN_INTERNAL std::string_view EntityNameOf(unsigned char Code) noexcept;

// The code whose name equals Name exactly (case included), or -1. Empty names never match.
[[nodiscard]] ZAN_INTERNAL int FindEntityCode(std::string_view Name) noexcept;

} // namespace zan::inline ZAN_RT_NS
