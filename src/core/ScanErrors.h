#pragma once

// The scanner's error numbers and their words. A tool that reports errors includes this header
// alone, not the scanner.

#include "../text/Namespace.h"

#include <cstdint>
#include <string_view>

namespace zan::inline ZAN_RT_NS {

/// Error numbers reported through OnError. There is no number 3.
enum TScanError : std::int32_t {
  seEndInsideTag = 1,      ///< the text ended inside a tag or declaration
  seCommentNotClosed = 2,  ///< a comment has no closing "--"
  seLessThanInsideTag = 4, ///< '<' inside a tag or declaration
  seGreaterThanInText = 5, ///< '>' in a text run
  seScriptNotClosed = 6,   ///< a script element without "</SCRIPT>"
};

/// The words for an error number, or "unknown error".
[[nodiscard]] constexpr std::string_view ScanErrorText(std::int32_t Error) noexcept {
  switch (Error) {
  case seEndInsideTag: return "text ended inside a tag";
  case seCommentNotClosed: return "comment not closed";
  case seLessThanInsideTag: return "'<' inside a tag";
  case seGreaterThanInText: return "'>' in text";
  case seScriptNotClosed: return "script element not closed";
  default: return "unknown error";
  }
}

} // namespace zan::inline ZAN_RT_NS
