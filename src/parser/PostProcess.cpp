#include "PostProcess.h"

#include "CharRefs.h"
#include "Normalize.h"

#include <cstring>

namespace zan::inline ZAN_RT_NS {

std::string_view TPostProcessor::Apply(std::string_view Token, bool Translate, bool Normalize,
                                       std::string& Out) {
  // Most names and texts hold no '&' and no white space to collapse: they pass unchanged
  // without being copied.
  const bool HasReference =
      Translate && !Token.empty() && std::memchr(Token.data(), '&', Token.size()) != nullptr;
  if (!HasReference) {
    if (!Normalize || IsNormalized(Token)) return Token;
    DoNormalizeTo(Token, Out);
    return Out;
  }
  TranslateCharsTo(Token, FSpare);
  if (Normalize && !IsNormalized(FSpare)) {
    DoNormalizeTo(FSpare, Out);
  } else {
    Out.swap(FSpare); // the decoded text is the result; keep both buffers' capacity
  }
  return Out;
}

} // namespace zan::inline ZAN_RT_NS
