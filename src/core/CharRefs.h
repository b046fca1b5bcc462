#pragma once

// Character reference decoding: named ('&amp;'), decimal ('&#65;') and hexadecimal ('&#x41;')
// references become one single-byte character each; anything that cannot be decoded is copied
// as written. The output is never longer than the input.

#include "../text/Namespace.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zan::inline ZAN_RT_NS {

/// Text to a 32-bit integer: an optional '+' or '-', then decimal digits or '$' and hex digits
/// (either case). Empty text, any other character, or a value outside 32 bits fails. Decimal
/// values must fit the signed range; hexadecimal ones may use all 32 bits ('$FFFFFFFF' is -1).
[[nodiscard]] std::optional<std::int32_t> StrToInt32(std::string_view Text) noexcept;

/// Which references are decoded: all three forms, or only the numeric ones (named references
/// then stay as written, as they do while the unit qzReg's table is empty).
enum class TNamedReferences : bool { Decoded, Kept };

/// Decodes the references of Token into Out (which is overwritten). True when a reference
/// decoded to white space (TAB, LF, CR or blank): only then can the result need collapsing
/// where Token did not.
bool TranslateCharsTo(std::string_view Token, std::string& Out,
                      TNamedReferences Named = TNamedReferences::Decoded);
/// Token with its references decoded.
[[nodiscard]] std::string TranslateChars(std::string_view Token,
                                         TNamedReferences Named = TNamedReferences::Decoded);

} // namespace zan::inline ZAN_RT_NS
