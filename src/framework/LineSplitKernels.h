#pragma once

// The block kernels that split a text into lines, as the library's tests see them. The store
// takes the widest kernel the processor has; the tests run every one it has, so that each is
// held to the byte loop's result and not only the one this machine picks. Internal to the
// library: neither installed nor exported from the shared library.

#include "../core/Namespace.h"
#include "Namespace.h"

#include <string_view>
#include <vector>

namespace zan::inline ZAN_RT_NS {

enum class ELineSplitKernel : unsigned char {
  Bytes,  // a byte at a time: the whole text in a scalar build, the rest of a text in any other
  Sse2,   // 64 bytes a block, a branch for each line end past the second
  Avx2,   // the same, with the line ends' places counted
  Avx512, // 64 bytes a block without a branch on where the line ends are
};

[[nodiscard]] ZAN_INTERNAL constexpr std::string_view SplitKernelName(ELineSplitKernel K) noexcept {
  switch (K) {
  case ELineSplitKernel::Bytes: return "bytes";
  case ELineSplitKernel::Sse2: return "sse2";
  case ELineSplitKernel::Avx2: return "avx2";
  case ELineSplitKernel::Avx512: return "avx512";
  }
  return "?";
}

/// The kernels this build can run on this processor, the byte loop first and the one the store
/// takes last.
[[nodiscard]] ZAN_INTERNAL std::vector<ELineSplitKernel> SupportedSplitKernels();

/// While it lives, every split of the process takes Kernel instead of the processor's widest.
/// For tests: overrides nest, and the last one made must be the first one gone. Throws
/// std::invalid_argument for a kernel the processor cannot run.
class ZAN_INTERNAL TSplitKernelOverride {
public:
  explicit TSplitKernelOverride(ELineSplitKernel Kernel);
  ~TSplitKernelOverride();
  TSplitKernelOverride(const TSplitKernelOverride&) = delete;
  TSplitKernelOverride& operator=(const TSplitKernelOverride&) = delete;

private:
  ELineSplitKernel FPrevious;
};

} // namespace zan::inline ZAN_RT_NS
