#pragma once

#include "Namespace.h"

#include <cstddef>
#include <string_view>

#if defined(__SSE2__) && !defined(ZAN_SIMD_SCALAR)
#include <emmintrin.h>
#endif

namespace zan::inline ZAN_RT_NS {

/// Index of the first CR or LF in Text at or after From, or Text.size(). Sixteen bytes at a
/// time where SSE2 is there (every x86-64 processor), so that short lines and long ones both
/// cost little more than the bytes they hold.
inline std::size_t FindLineBreak(std::string_view Text, std::size_t From) noexcept {
  const char* const P = Text.data();
  const std::size_t N = Text.size();
  std::size_t I = From;
#if defined(__SSE2__) && !defined(ZAN_SIMD_SCALAR)
  const __m128i Cr = _mm_set1_epi8('\r'), Lf = _mm_set1_epi8('\n');
  for (; I + 16 <= N; I += 16) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + I));
    const unsigned Hits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(V, Cr), _mm_cmpeq_epi8(V, Lf))));
    if (Hits != 0) return I + static_cast<std::size_t>(__builtin_ctz(Hits));
  }
#endif
  for (; I < N; ++I)
    if (P[I] == '\r' || P[I] == '\n') return I;
  return N;
}

} // namespace zan::inline ZAN_RT_NS
