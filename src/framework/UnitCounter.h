#pragma once

// The start counter of a unit listed by several unit tables.

#include "../text/Namespace.h"

namespace zan::inline ZAN_RT_NS {

/// The start counter of a unit. A unit may be listed by several unit tables (a package's, an
/// application's); its start steps run at the first initialization only and its stop steps at
/// the finalization that balances it, however many tables call it.
class TUnitCounter {
public:
  /// Returns true when the unit's start steps have to run now.
  bool Initialize() noexcept { return FCounter-- == 0; }
  /// Returns true when the unit's stop steps have to run now.
  bool Finalize() noexcept { return ++FCounter == 0; }
  /// The counter: 0 when the unit has not started, negative while it has.
  [[nodiscard]] int Value() const noexcept { return FCounter; }

private:
  int FCounter = 0;
};

} // namespace zan::inline ZAN_RT_NS
