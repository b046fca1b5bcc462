// The string list against a plain vector of strings over seeded random operation sequences:
// the checks of the fuzz target fuzz_stringlist, run on inputs drawn from a fixed seed, with
// each line split kernel the processor has.

#include "StringListOps.h"

#include "text/Isa.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

TEST(StringListModelTest, RandomOperationSequencesMatchTheModel) {
  for (const zan::simd::EIsa Kernel : zan::simd::SupportedIsas()) {
    SCOPED_TRACE(zan::simd::IsaName(Kernel));
    const zan::simd::TIsaOverride Use(Kernel);
    std::mt19937 Random(20240611);
    for (int Run = 0; Run < 400; ++Run) {
      std::vector<std::uint8_t> Ops(64 + Random() % 4000);
      for (std::uint8_t& B : Ops) B = static_cast<std::uint8_t>(Random());
      SCOPED_TRACE(Run);
      zanfuzz::RunStringListOps(Ops.data(), Ops.size()); // aborts naming the property on failure
    }
  }
}

} // namespace
