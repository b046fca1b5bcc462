#pragma once

// Property checks for the fuzz targets. A failed check prints what failed and aborts, which
// libFuzzer records as a crash with its input; in the replay build it fails the test.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace zanfuzz {

[[noreturn]] inline void CheckFailed(const char* Condition, std::string_view What, const char* File,
                                     int Line) {
  std::fprintf(stderr, "%s:%d: property failed: %s (%.*s)\n", File, Line, Condition,
               static_cast<int>(What.size()), What.data());
  std::abort();
}

} // namespace zanfuzz

#define FUZZ_CHECK(Condition, What)                                                                \
  do {                                                                                             \
    if (!(Condition)) ::zanfuzz::CheckFailed(#Condition, (What), __FILE__, __LINE__);              \
  } while (false)
