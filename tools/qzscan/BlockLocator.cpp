#include "BlockLocator.h"

namespace qzscan {

std::int64_t TBlockLocator::Block(std::string_view Raw) noexcept {
  if (FNext > FText.size()) return 0;
  std::size_t At = FNext;
  // Mostly the block starts right where the previous one ended.
  if (FText.compare(At, Raw.size(), Raw) != 0) {
    At = FText.find(Raw, FNext);
    if (At == std::string_view::npos) return 0;
  }
  FNext = At + Raw.size();
  // A tag, declaration or comment is followed by one CR LF that the scanner steps over. A
  // script body may open with '<' too, but it always ends right before its end tag.
  if (!Raw.empty() && Raw.front() == '<' && FNext < FText.size() && FText[FNext] == '\r') {
    ++FNext;
    if (FNext < FText.size() && FText[FNext] == '\n') ++FNext;
  }
  return static_cast<std::int64_t>(At) + 1;
}

void TBlockLocator::Error(std::int32_t Error, std::int32_t Pos) noexcept {
  if (Pos <= 0) return;
  const auto After = static_cast<std::size_t>(Pos); // 0-based offset just after Pos
  if (Error == 4 || Error == 5) {
    if (After > FNext) FNext = After;
  } else {
    FNext = FText.size() + 1; // errors 1, 2 and 6 end the scan
  }
}

} // namespace qzscan
