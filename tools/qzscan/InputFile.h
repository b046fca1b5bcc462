#pragma once

// Turning an input (a path, or "-" for standard input) into the lines of a string list, by
// the list's own loading, so that its line-splitting rules hold. The size of a regular file
// is checked before anything is read; other inputs are cut off once they pass the limit.

#include "parser/ZanHtmlParser.h"

#include <cstdint>
#include <string>

namespace qzscan {

struct TLoadResult {
  enum TStatus { Loaded, CannotRead, TooLarge };
  TStatus Status = Loaded;
  std::string Reason;      // for CannotRead: the system's words
  std::uint64_t Bytes = 0; // bytes read; for TooLarge the size found
};

// Throws TInterrupted when SIGINT arrives while reading.
[[nodiscard]] TLoadResult LoadInput(const std::string& Path, zan::TStrings& Lines,
                                    std::uint64_t Limit);

} // namespace qzscan
