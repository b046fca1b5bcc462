#pragma once

// Texts stored as UTF-16LE (the DESCRIPTION resource, the strings of a version resource).

#include "ByteView.h"

#include <string>

namespace zan::inline ZAN_RT_NS::pkgfile {

// Converts UTF-16LE code units to UTF-8; an unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string Utf16LeToUtf8(const TByteView& Units);

// The DESCRIPTION resource: UTF-16LE text ended by a NUL character. Throws when the size is
// odd or no NUL ends the text; the text is everything before the first NUL.
[[nodiscard]] std::string DecodeDescription(const TByteView& Resource);

} // namespace zan::inline ZAN_RT_NS::pkgfile
