#pragma once

// White-space collapsing: every run of TAB, LF, CR and blank after the first ordinary
// character becomes one blank; white space at the start disappears; a run at the end leaves
// one blank.

#include "../text/Namespace.h"

#include <string>
#include <string_view>

namespace zan::inline ZAN_RT_NS {

/// Collapses the white space of Token into Out (which is overwritten), in one pass.
void DoNormalizeTo(std::string_view Token, std::string& Out);
/// Token with its white space collapsed.
[[nodiscard]] std::string DoNormalize(std::string_view Token);

/// True when DoNormalize would return Token unchanged: it starts with no white space, holds no
/// TAB, LF or CR, and no two blanks in a row.
[[nodiscard]] bool IsNormalized(std::string_view Token) noexcept;

} // namespace zan::inline ZAN_RT_NS
