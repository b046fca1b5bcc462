#pragma once

// The one processor probe: which body the text layer's wide kernels (the line rule, the JSON
// encoder) take, chosen once at run time. The AVX-512 steps (with VBMI2) and the AVX2 blocks
// where the processor has them, else AVX2 (with BMI2 and POPCNT), else SSE2 on x86-64; NEON
// on AArch64; the plain body in a scalar build. The environment variable ZAN_SIMD (scalar,
// sse2, avx2, avx512, neon) forces a body the build and the
// processor can run; tests choose one with TIsaOverride.

#include "Block.h"
#include "Namespace.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zan::inline ZAN_RT_NS::simd {

/// The bodies this build can run on this processor, the plain one first, the widest last.
[[nodiscard]] inline std::vector<EIsa> SupportedIsas() {
  std::vector<EIsa> Isas{EIsa::Scalar};
#if ZAN_TEXT_HAS_SSE2
  Isas.push_back(EIsa::Sse2);
#if ZAN_TEXT_HAS_AVX2
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
      __builtin_cpu_supports("popcnt")) {
    Isas.push_back(EIsa::Avx2);
    // The AVX-512 steps with the AVX2 blocks for the rest.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
        __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("avx512vpopcntdq"))
      Isas.push_back(EIsa::Avx512);
  }
#endif
#endif
#if ZAN_TEXT_HAS_NEON
  Isas.push_back(EIsa::Neon);
#endif
  return Isas;
}

namespace detail {

// 0 until the first question; then the body chosen. Zero-initialised, so that a question
// asked before main finds it too.
inline std::atomic<unsigned char> ChosenIsa{0};

[[gnu::noinline, gnu::cold]] inline EIsa ProbeIsa() noexcept {
  EIsa Chosen = EIsa::Scalar;
  try {
    const std::vector<EIsa> Isas = SupportedIsas();
    Chosen = Isas.back();
    if (const char* Forced = std::getenv("ZAN_SIMD"); Forced != nullptr)
      for (const EIsa I : Isas)
        if (std::strcmp(Forced, IsaName(I)) == 0) Chosen = I;
  } catch (...) {
    // No memory for the list: the plain body needs none.
  }
  ChosenIsa.store(static_cast<unsigned char>(Chosen), std::memory_order_relaxed);
  return Chosen;
}

} // namespace detail

/// The body the wide kernels take.
[[nodiscard]] inline EIsa WideIsa() noexcept {
  const unsigned char Chosen = detail::ChosenIsa.load(std::memory_order_relaxed);
  if (Chosen == 0) [[unlikely]]
    return detail::ProbeIsa();
  return static_cast<EIsa>(Chosen);
}

/// While it lives, the wide kernels take Isa, which must be one of SupportedIsas(). For
/// tests: overrides nest, the last one made being the first one gone.
class TIsaOverride {
public:
  explicit TIsaOverride(EIsa Isa) noexcept : FPrevious(WideIsa()) {
    detail::ChosenIsa.store(static_cast<unsigned char>(Isa), std::memory_order_relaxed);
  }
  ~TIsaOverride() {
    detail::ChosenIsa.store(static_cast<unsigned char>(FPrevious), std::memory_order_relaxed);
  }
  TIsaOverride(const TIsaOverride&) = delete;
  TIsaOverride& operator=(const TIsaOverride&) = delete;

private:
  EIsa FPrevious;
};

} // namespace zan::inline ZAN_RT_NS::simd
