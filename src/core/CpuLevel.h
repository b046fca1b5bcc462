#pragma once

// The x86-64 levels the whole-text scan is compiled for. A build for the x86-64 baseline
// (SSE2) also holds copies of the scan compiled for x86-64-v2 (SSE4.2, POPCNT) and x86-64-v3
// (AVX2, BMI1, BMI2): the same code, which the compiler encodes with the shorter VEX forms,
// three-operand instructions and bit manipulation instructions. The processor is asked once
// which it offers; each scan then takes the copy for it.
//
// Only with GCC or clang on x86-64 with the SSE2 block body, and not when the build targets
// x86-64-v3 itself; define ZAN_NO_CPU_DISPATCH to keep the baseline copy only.

#include "Namespace.h"
#include "SimdBlock.h"

#include <cstdint>

#if ZAN_SIMD_BODY_SSE2 && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) &&      \
    !defined(__AVX2__) && !defined(ZAN_NO_CPU_DISPATCH)
#define ZAN_CPU_DISPATCH 1
// Feature lists, not arch= names: code compiled for the baseline may then be inlined into a
// function compiled for either level.
#define ZAN_TARGET_X86_64_V2 __attribute__((target("sse3,ssse3,sse4.1,sse4.2,popcnt")))
#define ZAN_TARGET_X86_64_V3                                                                       \
  __attribute__((target("sse3,ssse3,sse4.1,sse4.2,popcnt,avx,avx2,bmi,bmi2,fma")))
#else
#define ZAN_CPU_DISPATCH 0
#endif

namespace zan::inline ZAN_RT_NS::simd {

enum class TCpuLevel : std::uint8_t {
  Baseline, // what the build targets
  X86_64_V2,
  X86_64_V3,
};

#if ZAN_CPU_DISPATCH
[[nodiscard]] inline TCpuLevel DetectCpuLevel() noexcept {
  __builtin_cpu_init();
  const bool V2 = __builtin_cpu_supports("sse3") && __builtin_cpu_supports("ssse3") &&
                  __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("sse4.2") &&
                  __builtin_cpu_supports("popcnt");
  const bool V3 = V2 && __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2") &&
                  __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                  __builtin_cpu_supports("fma");
  return V3 ? TCpuLevel::X86_64_V3 : V2 ? TCpuLevel::X86_64_V2 : TCpuLevel::Baseline;
}
#else
[[nodiscard]] constexpr TCpuLevel DetectCpuLevel() noexcept {
  return TCpuLevel::Baseline;
}
#endif

// The highest level the scan has a copy for that this processor runs.
[[nodiscard]] inline TCpuLevel CpuLevel() noexcept {
  static const TCpuLevel Level = DetectCpuLevel();
  return Level;
}

// For reports and tests.
[[nodiscard]] constexpr const char* CpuLevelName(TCpuLevel Level) noexcept {
  switch (Level) {
  case TCpuLevel::X86_64_V2: return "x86-64-v2";
  case TCpuLevel::X86_64_V3: return "x86-64-v3";
  default: return "baseline";
  }
}

} // namespace zan::inline ZAN_RT_NS::simd
