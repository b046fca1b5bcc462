#include "Normalize.h"

#include "CharClasses.h"
#include "SimdSearch.h"

namespace zan::inline ZAN_RT_NS {

void DoNormalizeTo(std::string_view Token, std::string& Out) {
  // One pass into a buffer sized to the input, cut to what was appended.
  Out.resize(Token.size());
  char* const Begin = Out.data();
  char* P = Begin;
  for (char C : Token) {
    if (!IsInClass(C, ccBlank)) {
      *P++ = C;
    } else if (P != Begin && P[-1] != ' ') {
      *P++ = ' ';
    }
  }
  Out.resize(static_cast<std::size_t>(P - Begin));
}

std::string DoNormalize(std::string_view Token) {
  std::string Out;
  DoNormalizeTo(Token, Out);
  return Out;
}

bool IsNormalized(std::string_view Token) noexcept {
  return simd::ClassifyToken(Token).Normalized;
}

} // namespace zan::inline ZAN_RT_NS
