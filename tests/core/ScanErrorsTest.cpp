// Error words and the line locator.

#include "core/ScanErrors.h"
#include "core/LineLocator.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

TEST(ScanErrors, EveryNumberHasWords) {
  for (const zan::TScanError E :
       {zan::seEndInsideTag, zan::seCommentNotClosed, zan::seLessThanInsideTag,
        zan::seGreaterThanInText, zan::seScriptNotClosed})
    EXPECT_NE(zan::ScanErrorText(E), "unknown error") << E;
  EXPECT_EQ(zan::ScanErrorText(3), "unknown error");
  EXPECT_EQ(zan::ScanErrorText(0), "unknown error");
}

// Line and column of every position 1 .. size + 1, worked out the plain way.
std::vector<zan::TLineColumn> PlainLineColumns(const std::string& Text) {
  std::vector<zan::TLineColumn> Result;
  std::int64_t Line = 1, Column = 1;
  for (std::size_t I = 0; I <= Text.size(); ++I) {
    Result.push_back({Line, Column});
    if (I == Text.size()) break;
    const bool Breaks =
        Text[I] == '\n' || (Text[I] == '\r' && (I + 1 == Text.size() || Text[I + 1] != '\n'));
    if (Breaks) {
      ++Line;
      Column = 1;
    } else {
      ++Column;
    }
  }
  return Result;
}

TEST(LineLocator, AgreesWithThePlainCountAtEveryPositionAndInWindows) {
  std::vector<std::string> Texts = {"",   "a",    "ab\r\ncd",     "\r\n\r\n",   "a\nb\rc\r\nd",
                                    "\r", "\n\r", "x\r\r\n\ny\r", "<p>\r\n\r\n"};
  std::mt19937 Random(7);
  for (int N = 0; N < 50; ++N) {
    std::string T(static_cast<std::size_t>(Random() % 40), 'x');
    for (char& C : T) C = "ab\r\n"[Random() % 4];
    Texts.push_back(T);
  }
  // Longer texts, mostly without line breaks: the locator steps over many bytes at once, and
  // line breaks fall on either side of the steps' edges.
  for (int N = 0; N < 50; ++N) {
    std::string T(static_cast<std::size_t>(Random() % 200), 'x');
    for (char& C : T) C = Random() % 8 == 0 ? "\r\n"[Random() % 2] : 'a';
    Texts.push_back(T);
  }
  for (const std::string& Text : Texts) {
    const auto Plain = PlainLineColumns(Text);
    // Every position, over the whole text.
    zan::TLineLocator Whole;
    for (std::size_t Pos = 1; Pos <= Text.size() + 1; ++Pos) {
      const zan::TLineColumn At = Whole.Locate(static_cast<std::int64_t>(Pos), Text);
      EXPECT_EQ(At.Line, Plain[Pos - 1].Line) << Pos << " in " << testing::PrintToString(Text);
      EXPECT_EQ(At.Column, Plain[Pos - 1].Column) << Pos << " in " << testing::PrintToString(Text);
    }
    // Sparse positions, each asked with only the window from the last one to it (and one
    // byte beyond), as a stream holds it.
    zan::TLineLocator Windowed;
    std::int64_t Last = 1;
    for (std::int64_t Pos = 1; Pos <= static_cast<std::int64_t>(Text.size()) + 1;
         Pos += 1 + static_cast<std::int64_t>(Random() % (Text.size() > 40 ? 40 : 5))) {
      const std::size_t From = static_cast<std::size_t>(Last - 1);
      const std::string Window =
          Text.substr(From, static_cast<std::size_t>(Pos - Last + 1)); // up to the byte at Pos
      const zan::TLineColumn At = Windowed.Locate(Pos, Window, Last);
      EXPECT_EQ(At.Line, Plain[static_cast<std::size_t>(Pos - 1)].Line) << Pos;
      EXPECT_EQ(At.Column, Plain[static_cast<std::size_t>(Pos - 1)].Column) << Pos;
      Last = Pos;
    }
  }
}

} // namespace
