#pragma once

// What post-processing would change in a token, as the scanner learns it on the way.

#include "../text/Namespace.h"

namespace zan::inline ZAN_RT_NS {

/// What post-processing would change in a token: whether it holds an '&', and whether
/// collapsing white space would rewrite it (white space at its start, a TAB, LF or CR, or two
/// blanks in a row). The scanner works this out where it knows the token's surroundings.
struct TTokenTraits {
  bool HasAmpersand = false; ///< The token holds an '&', so decoding may change it.
  bool Normalized = true;    ///< Collapsing white space would leave the token as it is.
};

} // namespace zan::inline ZAN_RT_NS
