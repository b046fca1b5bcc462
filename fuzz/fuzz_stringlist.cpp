// The string list against a plain vector of strings, over operation sequences that the
// input's bytes encode (StringListOps.h lists what is checked).

#include "StringListOps.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  zanfuzz::RunStringListOps(Data, Size);
  return 0;
}
