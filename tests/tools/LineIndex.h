#pragma once

// The reference run's line and column of a position in the component's text, where every line
// of Content is followed by CR LF: an index of line starts over the whole text, built as far
// as the positions asked for.

#include <cstdint>
#include <string_view>
#include <vector>

namespace qzref {

struct TRefLineColumn {
  std::int64_t Line = 0;   // 1-based
  std::int64_t Column = 0; // 1-based, in bytes
};

class TLineIndex {
public:
  void Reset(std::string_view Text);
  // Pos is 1-based; Text.size() + 1 (the end of the text) lies after the last line break,
  // so a text ending in CR LF puts it at column 1 of the line after the last.
  [[nodiscard]] TRefLineColumn Locate(std::int64_t Pos);
  [[nodiscard]] std::int64_t TextLength() const noexcept {
    return static_cast<std::int64_t>(FText.size());
  }

private:
  void ExtendTo(std::size_t Offset);

  std::string_view FText;
  std::vector<std::size_t> FStarts; // 0-based offsets of the line starts found so far
  std::size_t FScanned = 0;         // the text before this offset has been indexed
  std::size_t FLastLine = 0;        // index into FStarts of the last answer: positions rise
};

} // namespace qzref
