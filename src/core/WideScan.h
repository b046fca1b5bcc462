#pragma once

// The core on the widest block the processor has. Where the build has the AVX2 body (x86-64,
// GCC or clang), the searches, the cursor and the scanner (SimdSearch.h, ByteSearch.h,
// ScanCursor.h, MarkupScanner.h) are compiled twice from the same text: in namespace zan on the
// build's block (simd::TBlock, SSE2), and in namespace zan::avx2 on the 32-byte AVX2 block with
// every function compiled for AVX2 (detail/Avx2Stamp.inc reads those headers once more).
// ScanMarkup and TMarkupStream take the AVX2 stamp, chosen once per scan, where the probe
// (text/Isa.h: ZAN_SIMD, TIsaOverride) picks AVX2 or AVX-512; the plain body is the scalar
// build's. The sink's functions are inlined into either stamp; no vector passes between
// functions compiled for different processors. Elsewhere (NEON, scalar) there is one stamp.

#include "../text/Isa.h"
#include "../text/Namespace.h"

#include <string_view>

#if ZAN_TEXT_HAS_AVX2
#define ZAN_CORE_HAS_AVX2 1
#endif

// The scan's searches and small steps: inlined into each caller in either stamp, however many
// stamps and scanners the unit that instantiates them holds (GCC stops inlining where a unit
// has grown by a share of its size, and the second stamp doubles what grows).
#define ZAN_CORE_INLINE __attribute__((always_inline)) inline

// The namespace of the stamp being read: zan, or zan::avx2 for the AVX2 stamp.
#ifndef ZAN_CORE_NS
#define ZAN_CORE_NS zan::inline ZAN_RT_NS
#endif

namespace zan::inline ZAN_RT_NS {

/// Whether a scan that starts now takes the AVX2 stamp of the core.
[[nodiscard]] inline bool ScanOnAvx2() noexcept {
#if ZAN_CORE_HAS_AVX2
  const simd::EIsa Isa = simd::WideIsa();
  return Isa == simd::EIsa::Avx2 || Isa == simd::EIsa::Avx512;
#else
  return false;
#endif
}

#if ZAN_CORE_HAS_AVX2
namespace avx2 {
// The AVX2 stamp's whole-text scan, which ScanMarkup calls (MarkupScanner.h).
template <class TSink> ZAN_TEXT_AVX2 void ScanMarkup(std::string_view Text, TSink& Sink);
} // namespace avx2
#endif

} // namespace zan::inline ZAN_RT_NS
