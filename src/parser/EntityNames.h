#pragma once

// The unit qzReg's start and stop, and its entity-name table: entry c holds the name of the
// character with code c, or is empty. Filled when the unit starts, released when it stops.
// The decoder itself reads the core's constant table and needs no start; this table and the
// start counter are the unit's life cycle as the packages and the component see it. Internal
// to the library: neither installed nor exported from the shared library.

#include "../core/CharRefs.h"
#include "../text/Namespace.h"

#include <array>
#include <string>

namespace zan::inline ZAN_RT_NS {

[[nodiscard]] ZAN_INTERNAL const std::array<std::string, 256>& EntityNames() noexcept;

// The unit's initialization and finalization, with its start counter: the table is filled at
// the first initialization and released by the finalization that balances it.
ZAN_INTERNAL void QzRegInitialization();
ZAN_INTERNAL void QzRegFinalization();
// The start counter's value (0 when not started, negative while started).
[[nodiscard]] ZAN_INTERNAL int QzRegStartCounter() noexcept;

// Named references decode while the unit has started and its table is filled.
[[nodiscard]] ZAN_INTERNAL TNamedReferences QzRegNamedReferences() noexcept;

// In the plain library the unit starts on first use (the component's constructor calls this)
// and stops at program exit. Packages define ZAN_PACKAGE_UNIT and leave start and stop to
// their unit table.
ZAN_INTERNAL void EnsureQzRegStarted();

} // namespace zan::inline ZAN_RT_NS
