#pragma once

// The scanner's error numbers and their words, as qzscan prints them.

#include "core/ScanErrors.h"

#include <cstdint>
#include <string_view>

namespace qzscan {

inline constexpr std::int32_t ScanErrorNumbers[] = {
    zan::seEndInsideTag, zan::seCommentNotClosed, zan::seLessThanInsideTag,
    zan::seGreaterThanInText, zan::seScriptNotClosed};

[[nodiscard]] constexpr std::string_view ErrorWords(std::int32_t Error) noexcept {
  return zan::ScanErrorText(Error);
}

} // namespace qzscan
