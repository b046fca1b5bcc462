#include "Normalize.h"

#include "../text/Block.h"
#include "../text/CharClasses.h"
#include "SimdSearch.h"

#include <cstring>

namespace zan::inline ZAN_RT_NS {

void DoNormalizeTo(std::string_view Token, std::string& Out) {
  // One pass into a buffer sized to the input, cut to what was appended.
  Out.resize(Token.size());
  char* const Begin = Out.data();
  char* P = Begin;
  const char* const S = Token.data();
  const std::size_t N = Token.size();
  const auto Put = [Begin, &P](char C) {
    if (!IsInClass(C, ccBlank)) {
      *P++ = C;
    } else if (P != Begin && P[-1] != ' ') {
      *P++ = ' ';
    }
  };
  // Sixteen bytes at a time are copied as they stand when collapsing keeps them: no TAB, LF or
  // CR, and no space after white space or before anything was written. Most of a text is so.
  std::size_t I = 0;
  for (; I + simd::TBlock::Size <= N; I += simd::TBlock::Size) {
    const simd::TBlock V = simd::TBlock::Load(S + I);
    const simd::TByteMask Spaces = V.Equal(chSpace).Mask();
    const bool SpaceBefore = P == Begin || P[-1] == ' ';
    if (!V.In<LineBlankChars>().Mask().Any() && !(Spaces & Spaces.Next(SpaceBefore)).Any()) {
      std::memcpy(P, S + I, simd::TBlock::Size);
      P += simd::TBlock::Size;
    } else {
      for (std::size_t K = 0; K < simd::TBlock::Size; ++K) Put(S[I + K]);
    }
  }
  for (; I < N; ++I) Put(S[I]);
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
