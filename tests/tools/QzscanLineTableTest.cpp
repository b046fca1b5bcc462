// qzscan's line table against a plain count over all the line starts, fed in pieces as the
// line-end adapter feeds it: dense runs of line breaks, lines too long for a 16-bit distance,
// the old starts dropped as the document goes on, and one table reused for every document.

#include "LineTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Line and column of Pos from every start of the document.
zan::TLineColumn Reference(const std::vector<std::int64_t>& Starts, std::int64_t Pos) {
  const auto Passed = std::upper_bound(Starts.begin(), Starts.end(), Pos) - Starts.begin();
  const std::int64_t LineStart = Passed == 0 ? 1 : Starts[static_cast<std::size_t>(Passed - 1)];
  return {1 + static_cast<std::int64_t>(Passed), Pos - LineStart + 1};
}

TEST(QzscanLineTable, LocatesAsAPlainCountOverEveryStart) {
  std::mt19937_64 Random(7);
  qzscan::TLineTable Table;
  for (int Document = 0; Document < 300; ++Document) {
    // Gaps of 2 (CR LF after CR LF), short lines, and lines about and past 2^16 bytes.
    const std::int64_t Gaps[] = {2, 2, 3, 5, 17, 64, 1000, 65535, 65536, 65537, 300000};
    const bool Long = Document % 10 == 0;
    std::vector<std::int64_t> Starts;
    const std::int64_t Length = 1 + static_cast<std::int64_t>(Random() % (Long ? 2000000 : 40000));
    const auto Gap = [&] { return Gaps[Random() % (Long ? 11 : 7)]; };
    for (std::int64_t At = 1 + Gap(); At <= Length + 1;) {
      Starts.push_back(At);
      At += Random() % 4 == 0 ? 2 : Gap();
    }
    Table.Reset();
    std::int64_t Fed = 0, Asked = 1;
    std::size_t Next = 0;
    while (Fed < Length) {
      const std::uint64_t Piece = 1 + Random() % (Long ? 200000 : 3000);
      Fed = std::min(Length, Fed + static_cast<std::int64_t>(Piece));
      // The starts this piece's line breaks make: up to one past its last byte.
      std::int64_t* const Room = Table.Room(Piece);
      std::int64_t* End = Room;
      while (Next < Starts.size() && Starts[Next] <= Fed + 1) *End++ = Starts[Next++];
      Table.Added(End);
      // Events in the piece, and sometimes the text before a place dropped.
      for (int K = static_cast<int>(Random() % 8); K > 0; --K) {
        const std::uint64_t Step = Random() % 3 == 0 ? Random() % Piece : Random() % 400;
        Asked = std::min(Fed + 1, Asked + static_cast<std::int64_t>(Step));
        if (Random() % 5 == 0) {
          Table.Pass(Asked);
          continue;
        }
        const zan::TLineColumn Got = Table.Locate(Asked), Want = Reference(Starts, Asked);
        ASSERT_EQ(Got.Line, Want.Line) << "document " << Document << ", position " << Asked;
        ASSERT_EQ(Got.Column, Want.Column) << "document " << Document << ", position " << Asked;
      }
    }
  }
}

} // namespace
