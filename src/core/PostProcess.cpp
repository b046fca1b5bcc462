#include "PostProcess.h"

#include "CharRefs.h"
#include "Normalize.h"
#include "SimdSearch.h"

namespace zan::inline ZAN_RT_NS {

std::string_view TPostProcessor::Apply(std::string_view Token, bool Translate, bool Normalize,
                                       std::string& Out) {
  return Apply(Token, simd::ClassifyToken(Token), Translate, Normalize, Out);
}

std::string_view TPostProcessor::Rewrite(std::string_view Token, const TTokenTraits& Traits,
                                         bool Translate, bool Normalize, std::string& Out) {
  if (!Translate || !Traits.HasAmpersand) {
    DoNormalizeTo(Token, Out);
    return Out;
  }
  // A decoded character stands where its reference stood: it neither starts the token nor
  // joins two blanks, so only a decoded blank can unsettle a token that was normalized.
  const bool DecodedBlank = TranslateCharsTo(Token, FSpare, NamedReferences);
  if (Normalize && (!Traits.Normalized || DecodedBlank) && !IsNormalized(FSpare)) {
    DoNormalizeTo(FSpare, Out);
  } else {
    Out.swap(FSpare); // the decoded text is the result; keep both buffers' capacity
  }
  return Out;
}

} // namespace zan::inline ZAN_RT_NS
