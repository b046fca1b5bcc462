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

namespace zanfuzz {

// Known finding, reported and awaiting its fix in the entity lookup: a reference whose name is
// one to eight NUL bytes ("&\0;") packs to the key of an empty lookup slot, and the lookup
// then indexes the name table with -1. The component never meets it (its text ends before
// the first NUL); the core scanner and TranslateChars do. Inputs that hold one are skipped
// where they would reach the lookup, so that fuzzing goes on past it; the regression test
// tests/reliability/KnownFindingsTest.cpp covers the finding itself. Remove once it is fixed.
inline bool HoldsNulOnlyReferenceName(std::string_view Text) {
  for (std::size_t A = Text.find('&'); A != std::string_view::npos; A = Text.find('&', A + 1)) {
    std::size_t E = A + 1;
    while (E < Text.size() && Text[E] == '\0') ++E;
    if (E > A + 1 && E - A - 1 <= 8 && E < Text.size() && Text[E] == ';') return true;
  }
  return false;
}

} // namespace zanfuzz
