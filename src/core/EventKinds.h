#pragma once

// The kinds of event a scan reports and their names, the one table of them: qzscan's formats
// and the Python module name the events by it.

#include "../text/Namespace.h"

#include <cstdint>
#include <string_view>

namespace zan::inline ZAN_RT_NS {

/// The kinds of event, in the order of the sink's functions (ScanSink.h).
enum TEventKind : std::uint8_t { ekBlock, ekTag, ekText, ekComment, ekScript, ekDTDTag, ekError };
/// The number of kinds.
inline constexpr int EventKindCount = 7;

/// The name of each kind, as the component's events are called ("OnBlock" ...).
inline constexpr const char* EventKindNames[EventKindCount] = {
    "OnBlock", "OnTag", "OnText", "OnComment", "OnScript", "OnDTDTag", "OnError"};

/// The name of Kind.
[[nodiscard]] constexpr std::string_view EventKindName(TEventKind Kind) noexcept {
  return EventKindNames[Kind];
}

} // namespace zan::inline ZAN_RT_NS
