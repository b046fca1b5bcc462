/*
 * Turns byte positions into lines and columns by searching a sorted list of line starts. Locate
 * first has ExtendTo index just far enough, then tries the line of its previous answer before a
 * binary search. Reset must come first, and the text must outlive its use here, as only a view is
 * kept.
 */
#include "LineIndex.h"

#include <algorithm>
#include <cstring>

namespace qzref {

void TLineIndex::Reset(std::string_view Text) {
  FText = Text;
  FStarts.assign(1, 0);
  FScanned = 0;
  FLastLine = 0;
}

void TLineIndex::ExtendTo(std::size_t Offset) {
  // Line breaks in the scanned text are CR LF; a line starts after each LF.
  const char* const Data = FText.data();
  // Running until FScanned passes Offset ensures the start following Offset's line is known, if
  // there is one.
  while (FScanned <= Offset && FScanned < FText.size()) {
    const void* Lf = std::memchr(Data + FScanned, '\n', FText.size() - FScanned);
    if (Lf == nullptr) {
      FScanned = FText.size();
      break;
    }
    const auto At = static_cast<std::size_t>(static_cast<const char*>(Lf) - Data);
    FStarts.push_back(At + 1);
    FScanned = At + 1;
  }
}

TRefLineColumn TLineIndex::Locate(std::int64_t Pos) {
  const std::size_t Offset = Pos > 0 ? static_cast<std::size_t>(Pos - 1) : 0;
  ExtendTo(Offset);
  std::size_t Line = FLastLine;
  const bool InLast = Line < FStarts.size() && FStarts[Line] <= Offset &&
                      (Line + 1 == FStarts.size() || Offset < FStarts[Line + 1]);
  if (!InLast) {
    const auto It = std::upper_bound(FStarts.begin(), FStarts.end(), Offset);
    Line = static_cast<std::size_t>(It - FStarts.begin()) - 1;
  }
  FLastLine = Line;
  return {static_cast<std::int64_t>(Line) + 1,
          static_cast<std::int64_t>(Offset - FStarts[Line]) + 1};
}

} // namespace qzref
