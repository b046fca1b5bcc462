#pragma once

// Token post-processing: reference decoding, then white-space collapsing, each switched.

#include "../framework/Namespace.h"

#include <string>
#include <string_view>

namespace zan::inline ZAN_RT_NS {

// Applies the switched steps to Token and returns the result: Token itself when no step
// changes it, otherwise a view of Out. Keeps one spare buffer for the step in between, so
// repeated calls allocate nothing once the buffers have grown.
class TPostProcessor {
public:
  std::string_view Apply(std::string_view Token, bool Translate, bool Normalize, std::string& Out);

private:
  std::string FSpare;
};

} // namespace zan::inline ZAN_RT_NS
