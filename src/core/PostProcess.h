#pragma once

// Token post-processing: reference decoding, then white-space collapsing, each switched.

#include "../text/Namespace.h"
#include "CharRefs.h"
#include "TokenTraits.h"

#include <string>
#include <string_view>

namespace zan::inline ZAN_RT_NS {

/// Applies the switched steps to Token and returns the result: Token itself when no step
/// changes it, otherwise a view of Out. Keeps one spare buffer for the step in between, so
/// repeated calls allocate nothing once the buffers have grown.
class TPostProcessor {
public:
  /// Whether decoding takes named references; numeric ones are always decoded.
  TNamedReferences NamedReferences = TNamedReferences::Decoded;

  /// Decodes (Translate) and then collapses (Normalize) Token; the result views Token or Out.
  std::string_view Apply(std::string_view Token, bool Translate, bool Normalize, std::string& Out);

  /// The same with the token's traits already known (the scanner classifies tokens where it
  /// can read past them); most tokens leave here unchanged without a call.
  std::string_view Apply(std::string_view Token, const TTokenTraits& Traits, bool Translate,
                         bool Normalize, std::string& Out) {
    if ((!Translate || !Traits.HasAmpersand) && (!Normalize || Traits.Normalized)) return Token;
    return Rewrite(Token, Traits, Translate, Normalize, Out);
  }

private:
  std::string_view Rewrite(std::string_view Token, const TTokenTraits& Traits, bool Translate,
                           bool Normalize, std::string& Out);

  std::string FSpare;
};

} // namespace zan::inline ZAN_RT_NS
