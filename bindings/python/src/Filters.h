#pragma once

// The shapes a caller asks for: which event kinds (as qzscan's --events names them), and
// whether a tag's attributes come as (name, value) pairs or as the component's name=value
// items. Read from the keyword arguments once a call, before the scan.

#include "EventList.h"

#include <pybind11/pybind11.h>

#include <cstdint>

namespace zanpy {

// One bit per TEventKind.
using TEventMask = std::uint8_t;
inline constexpr TEventMask AllEvents = (1u << EventKindCount) - 1;

[[nodiscard]] constexpr bool Has(TEventMask Mask, TEventKind Kind) noexcept {
  return (Mask >> Kind & 1u) != 0;
}

// None: every kind; a str of comma-separated names ("OnTag,OnText" or "tag,text", any case);
// or an iterable of such names. ValueError for an unknown name.
TEventMask ParseEvents(pybind11::handle Events);

// "pairs" (true) or "items" (false); ValueError for anything else.
bool ParseAttributes(pybind11::handle Attributes);

} // namespace zanpy
