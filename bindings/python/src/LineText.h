#pragma once

// The component's text for a whole document, made by the core's line-end adapter: lines end
// in CR LF and the text ends before the first NUL byte.

#include "core/LineEnds.h"

#include <string>
#include <string_view>

namespace zanpy {

inline std::string ComponentText(std::string_view Bytes) {
  zan::TLineEndAdapter Lines;
  std::string Text;
  Lines.Convert(Bytes, Text);
  Lines.Finish(Text);
  return Text;
}

} // namespace zanpy
