#pragma once

// The entity-name table of the unit qzReg: entry c holds the name of the character with code
// c, or is empty. Built when the unit starts, released when it stops.

#include "../framework/Namespace.h"

#include <array>
#include <string>
#include <string_view>

namespace zan::inline ZAN_RT_NS {

[[nodiscard]] const std::array<std::string, 256>& EntityNames() noexcept;

// The code whose entry equals Name exactly (case included), or -1. Empty names never match.
[[nodiscard]] int FindEntityCode(std::string_view Name) noexcept;

// The unit's initialization and finalization, with its start counter: the table is built at
// the first initialization and released by the finalization that balances it.
void QzRegInitialization();
void QzRegFinalization();
// The start counter's value (0 when not started, negative while started).
[[nodiscard]] int QzRegStartCounter() noexcept;

// In the plain library the unit starts on first use (the component's constructor, the core
// scanner, the post-processor and TranslateChars call this) and stops at program exit. Packages
// define ZAN_PACKAGE_UNIT and leave start and stop to their unit table.
void EnsureQzRegStarted();

} // namespace zan::inline ZAN_RT_NS
