#pragma once

// Positions of the blocks the component reports. OnBlock hands over the raw text of a block
// but not where it stands; the blocks come in document order, each a piece of the scanned
// text, so the position follows from the end of the previous block and what the scanner
// steps over between blocks: one line break after a tag, comment or declaration, the trimmed
// line break of a text run, and the parts that an error leaves unreported.

#include <cstdint>
#include <string_view>

namespace qzscan {

class TBlockLocator {
public:
  void Reset(std::string_view Text) noexcept {
    FText = Text;
    FNext = 0;
  }

  // The 1-based position of the block Raw, the next one the component reported; 0 when it
  // cannot be found (never for a text the scanner cut Raw from).
  std::int64_t Block(std::string_view Raw) noexcept;

  // An error moves the earliest start of the next block past the error's position: after
  // error 4 the scan goes on from the block's closing character, beyond the second '<';
  // after error 5 from the next '<', beyond the '>'.
  void Error(std::int32_t Error, std::int32_t Pos) noexcept;

private:
  std::string_view FText;
  std::size_t FNext = 0; // 0-based offset at or after which the next block starts
};

} // namespace qzscan
