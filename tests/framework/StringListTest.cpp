// The string list: index checks, the joined text and its split, change notifications, and
// loading every byte of a file or stream.

#include "framework/Exceptions.h"
#include "framework/Strings.h"
#include "framework/TypeInfo.h"
#include "text/Isa.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace std::string_literals;
using TLines = std::vector<std::string>;

// Reads through the base class and copies every line, so the result stays as it was when the list
// changes later.
TLines LinesOf(const zan::TStrings& List) {
  TLines Lines;
  for (int I = 0; I < List.Count(); ++I) Lines.emplace_back(List.Get(I));
  return Lines;
}

// A list whose OnChange notifications are counted.
class StringListNotify : public ::testing::Test {
protected:
  // The handler captures this and writes to Changes. Each test gets a new fixture, so the count
  // starts at 0 with the handler already in place.
  void SetUp() override {
    List.OnChange = zan::TNotifyEvent::From([this](zan::TObject* Sender) {
      EXPECT_EQ(Sender, &List);
      ++Changes;
    });
  }
  zan::TStringList List;
  int Changes = 0;
};

struct TSplitCase {
  std::string Text;
  TLines Lines;
};

// CR LF is one line end, while LF CR and CR CR are two. A line end closes a line and does not open
// another, so "a" and "a\n" both give one line, and "\n" gives one empty line. The s suffix keeps
// the NUL bytes, which are ordinary content.
const TSplitCase SplitCases[] = {
    {"", {}},
    {"a", {"a"}},
    {"a\n", {"a"}},
    {"a\r\n", {"a"}},
    {"\r\n", {""}},
    {"\r", {""}},
    {"\n", {""}},
    {"\n\r", {"", ""}},
    {"\r\r\n", {"", ""}},
    {"a\r\r\nb", {"a", "", "b"}},
    {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
    {"a\n\nb\n", {"a", "", "b"}},
    {"x\0y\r\n\0"s, {"x\0y"s, "\0"s}},
};

TEST(StringListTest, SetTextSplitsAtCrLfLfAndLoneCr) {
  for (const TSplitCase& C : SplitCases) {
    zan::TStringList List;
    List.SetText(C.Text);
    EXPECT_EQ(LinesOf(List), C.Lines) << testing::PrintToString(C.Text);
  }
}

// Long texts go through the split sixty-four bytes at a time, with each kernel the processor
// has: line ends of every kind, dense and sparse, and CR LF pairs cut by the edge between two
// blocks.
TEST(StringListTest, SetTextSplitsLongTextsAcrossBlocks) {
  // The expected lines come from a walk over single bytes, which has no block edges to get wrong.
  const auto Reference = [](const std::string& T) {
    TLines Lines;
    std::string Line;
    for (std::size_t I = 0; I < T.size(); ++I) {
      if (T[I] != '\r' && T[I] != '\n') {
        Line.push_back(T[I]);
        continue;
      }
      Lines.push_back(Line);
      Line.clear();
      // The LF of a pair is consumed together with its CR; otherwise it would count as a second
      // line end and add an empty line.
      if (T[I] == '\r' && I + 1 < T.size() && T[I + 1] == '\n') ++I;
    }
    // Only a tail without a line end is still pending here. For "a\n" the line is already stored
    // and Line is empty, so nothing is added.
    if (!Line.empty()) Lines.push_back(Line);
    return Lines;
  };
  std::uint32_t Seed = 12345;
  // The constant seed gives the same texts on every run. The high bits are taken because the low
  // bits of such a generator repeat with a short period.
  const auto Next = [&Seed] { return (Seed = Seed * 1103515245u + 12345u) >> 16; };
  // Out of 100 bytes, how many are CR and how many LF; with CrLf, every LF is then made CR LF
  // and there is no lone line end (texts of one kind take their own path).
  const struct {
    unsigned Cr, Lf;
    bool CrLf;
  } Densities[] = {{0, 2, false},  {2, 2, false},   {1, 0, false}, {20, 20, false}, {50, 0, false},
                   {0, 50, false}, {45, 45, false}, {0, 2, true},  {0, 40, true}};
  for (const auto& D : Densities) {
    // The lengths lie on and around multiples of 64: 127, 128 and 129 about two blocks, 191 one
    // short of three, 4099 three past sixty-four. They leave tails of different sizes after the
    // last whole block.
    for (const std::size_t Length : {127, 128, 129, 191, 200, 640, 1000, 4099}) {
      std::string Text(Length, 'x');
      for (char& C : Text) {
        const unsigned R = Next() % 100;
        // One draw from 0 to 99 picks the kind of byte. With Cr 2 and Lf 2, draws 0 and 1 give CR,
        // 2 and 3 give LF, and 4 gives 'e'.
        C = R < D.Cr ? '\r' : R < D.Cr + D.Lf ? '\n' : static_cast<char>('a' + R % 26);
      }
      // Pairs are made after the draw, so each LF lengthens the text by one byte and shifts what
      // follows against the block edges. These texts skip the planting below, which could put in
      // lone line ends. There, a pair planted at 63 has its CR last in the first block and its LF
      // first in the second; the bound on At keeps each two-byte replacement inside the text.
      if (D.CrLf) {
        std::string Pairs;
        for (const char C : Text) Pairs += C == '\n' ? "\r\n" : std::string(1, C);
        Text = Pairs;
      } else {
        // CR LF and lone ends on each side of the blocks' edges.
        for (const std::size_t At : {62, 63, 64, 126, 127, 128})
          if (At + 1 < Length && Next() % 2 == 0) Text.replace(At, 2, Next() % 2 ? "\r\n" : "\n\r");
      }
      const TLines Expected = Reference(Text);
      // The joined form differs from the input: every line end becomes CR LF, and a last line
      // without one gets it too.
      std::string Joined;
      for (const std::string& L : Expected) Joined += L + "\r\n";
      for (const zan::simd::EIsa Kernel : zan::simd::SupportedIsas()) {
        SCOPED_TRACE(zan::simd::IsaName(Kernel));
        // The override is a named variable so that it lasts through SetText and the checks; an
        // unnamed temporary would be gone before the split ran.
        const zan::simd::TIsaOverride Use(Kernel);
        zan::TStringList List;
        List.SetText(Text);
        ASSERT_EQ(LinesOf(List), Expected) << testing::PrintToString(Text);
        EXPECT_EQ(List.Text(), Joined);
        EXPECT_EQ(List.TextLength(), Joined.size());
      }
    }
  }
}

// The stream path must follow the same split rules as SetText, hence the shared table.
TEST(StringListTest, LoadFromStreamSplitsLikeSetText) {
  for (const TSplitCase& C : SplitCases) {
    zan::TStringList List;
    std::istringstream In(C.Text);
    List.LoadFromStream(In);
    EXPECT_EQ(LinesOf(List), C.Lines) << testing::PrintToString(C.Text);
  }
}

TEST(StringListTest, TextEndsEveryLineWithCrLf) {
  const struct {
    TLines Lines;
    std::string Text;
  } Cases[] = {
      {{}, ""},
      {{""}, "\r\n"},
      {{"a", "b"}, "a\r\nb\r\n"},
      {{"x\0y"s}, "x\0y\r\n"s},
  };
  // A list without lines and a list with one empty line must stay distinct when joined: "" against
  // "\r\n". TextLength has to agree with the size of the joined text, line ends and NUL bytes
  // included.
  for (const auto& C : Cases) {
    zan::TStringList List;
    for (const std::string& L : C.Lines) List.Add(L);
    EXPECT_EQ(List.Text(), C.Text);
    EXPECT_EQ(List.TextLength(), C.Text.size());
  }
}

TEST(StringListTest, AddInsertPutDelete) {
  zan::TStringList List;
  EXPECT_EQ(List.Add("b"), 0);
  EXPECT_EQ(List.Add("b"), 1); // duplicates kept
  List.Insert(0, "a");
  // The list is a, b, b at this point, so index 3 equals the count and the insertion appends.
  List.Insert(3, "d");
  List.Put(2, "c");
  EXPECT_EQ(LinesOf(List), (TLines{"a", "b", "c", "d"}));
  List.Delete(1);
  EXPECT_EQ(LinesOf(List), (TLines{"a", "c", "d"}));
  EXPECT_EQ(List[1], "c");
  EXPECT_EQ(List.Count(), 3);
  List.Clear();
  EXPECT_EQ(List.Count(), 0);
}

TEST(StringListTest, IndexErrorsNameTheIndexAndChangeNothing) {
  zan::TStringList List;
  List.Add("only");
  const auto ExpectIndexError = [](auto&& Operation, int Index) {
    try {
      Operation();
      ADD_FAILURE() << "no error for index " << Index;
    } catch (const zan::EStringListError& E) {
      // The index is looked for with its parentheses, as in "(-1)", so that a digit elsewhere in
      // the message cannot satisfy the check.
      EXPECT_NE(std::string(E.what()).find("(" + std::to_string(Index) + ")"), std::string::npos)
          << E.what();
    }
  };
  for (const int Index : {-1, 1, 7}) {
    ExpectIndexError([&] { (void)List.Get(Index); }, Index);
    ExpectIndexError([&] { List.Put(Index, "x"); }, Index);
    ExpectIndexError([&] { List.Delete(Index); }, Index);
  }
  // Index 1 is left out here because inserting at the count is valid, while reading, replacing or
  // deleting there is not.
  for (const int Index : {-1, 2}) ExpectIndexError([&] { List.Insert(Index, "x"); }, Index);
  EXPECT_EQ(LinesOf(List), TLines{"only"});
}

TEST(StringListTest, CapacityHoldsAtLeastTheCount) {
  zan::TStringList List;
  List.SetCapacity(200);
  // Only a lower bound is checked, which leaves the list free to reserve more than was asked.
  EXPECT_GE(List.Capacity(), 200);
  EXPECT_EQ(List.Count(), 0);
  List.Add("a");
  List.Add("b");
  List.SetCapacity(2);
  EXPECT_GE(List.Capacity(), 2);
  EXPECT_EQ(LinesOf(List), (TLines{"a", "b"}));
  // A capacity below the count is refused with an error; two lines are held here, and none is
  // dropped to make them fit.
  EXPECT_THROW(List.SetCapacity(1), zan::EStringListError);
}

TEST(StringListTest, AssignCopiesTheLines) {
  zan::TStringList Source;
  Source.SetText("a\nb");
  zan::TStringList Target;
  Target.Add("old");
  Target.Assign(&Source);
  EXPECT_EQ(LinesOf(Target), (TLines{"a", "b"}));
  // Changing the source afterwards shows that the target has lines of its own.
  Source.Put(0, "changed");
  EXPECT_EQ(Target.Get(0), "a");
}

TEST(StringListTest, AssignNullIsRefusedAndLinesStay) {
  zan::TStringList List;
  List.SetText("keep\nme");
  EXPECT_THROW(List.Assign(nullptr), zan::EConvertError);
  EXPECT_EQ(LinesOf(List), (TLines{"keep", "me"}));
}

TEST(StringListTest, AssignToItselfKeepsTheLines) {
  zan::TStringList List;
  List.SetText("a\nb");
  // Emptying the target before reading the source would lose everything here, as both are the same
  // list.
  List.Assign(&List);
  EXPECT_EQ(LinesOf(List), (TLines{"a", "b"}));
}

TEST_F(StringListNotify, EachChangeNotifiesOnce) {
  const struct {
    const char* What;
    std::function<void(zan::TStringList&)> Change;
    int Expected;
  } Cases[] = {
      {"Add", [](zan::TStringList& L) { L.Add("x"); }, 1},
      {"Insert", [](zan::TStringList& L) { L.Insert(0, "x"); }, 1},
      {"Put", [](zan::TStringList& L) { L.Put(0, "x"); }, 1},
      {"Delete", [](zan::TStringList& L) { L.Delete(0); }, 1},
      {"Clear", [](zan::TStringList& L) { L.Clear(); }, 1},
      {"Clear of an empty list",
       [](zan::TStringList& L) {
         // The first call removes two lines and notifies; the second finds nothing to remove and
         // stays silent, which is why one notification is expected.
         L.Clear();
         L.Clear();
       },
       1},
      {"SetText", [](zan::TStringList& L) { L.SetText("1\n2\n3\n"); }, 1},
      {"SetText empty", [](zan::TStringList& L) { L.SetText(""); }, 1},
      {"Assign",
       [](zan::TStringList& L) {
         // The source has no handler, so the count covers the target's notifications alone.
         zan::TStringList S;
         S.SetText("p\nq\nr");
         L.Assign(&S);
       },
       1},
      {"LoadFromStream",
       [](zan::TStringList& L) {
         std::istringstream In("u\nv\n");
         L.LoadFromStream(In);
       },
       1},
      {"SetCapacity", [](zan::TStringList& L) { L.SetCapacity(50); }, 0},
      {"reading",
       [](zan::TStringList& L) {
         (void)L.Text();
         (void)L.Get(0);
       },
       0},
  };
  for (const auto& C : Cases) {
    List.SetText("a\nb");
    // The reset must follow SetText, which itself notifies. Starting each case from two lines also
    // gives Put, Delete and Clear something to work on.
    Changes = 0;
    C.Change(List);
    EXPECT_EQ(Changes, C.Expected) << C.What;
  }
}

// Changes inside the group are only remembered. The inner EndUpdate leaves the outer group open,
// so the count of notifications stays 0 through SetText too; the outer one then sends a single
// notification for all of them. The last Add shows that later changes notify at once again.
TEST_F(StringListNotify, UpdateGroupNotifiesOnceAtItsEnd) {
  List.BeginUpdate();
  List.Add("a");
  List.BeginUpdate(); // nested: still one group
  List.Add("b");
  List.Delete(0);
  List.EndUpdate();
  EXPECT_EQ(Changes, 0);
  List.SetText("x\ny");
  EXPECT_EQ(Changes, 0);
  List.EndUpdate();
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(List.UpdateCount(), 0);
  List.Add("after");
  EXPECT_EQ(Changes, 2);
}

TEST_F(StringListNotify, UpdateGroupWithoutChangeNotifiesNothing) {
  List.BeginUpdate();
  (void)List.Text();
  List.EndUpdate();
  EXPECT_EQ(Changes, 0);
  List.EndUpdate(); // unbalanced: ignored
  EXPECT_EQ(List.UpdateCount(), 0);
  // Had the extra EndUpdate taken the count below zero, this Add might not notify as usual; it
  // must still do so exactly once.
  List.Add("a");
  EXPECT_EQ(Changes, 1);
}

TEST_F(StringListNotify, FailedOperationsNotifyNothing) {
  List.Add("a");
  // The Add above was counted, so the counter starts again before the operations that fail.
  Changes = 0;
  EXPECT_THROW(List.Assign(nullptr), zan::EConvertError);
  EXPECT_THROW(List.Delete(3), zan::EStringListError);
  EXPECT_THROW(List.LoadFromFile("/nonexistent/zan-missing.html"), zan::EFOpenError);
  EXPECT_EQ(Changes, 0);
}

TEST(StringListTest, DestroyingTheListRaisesNoNotification) {
  int Changes = 0;
  {
    zan::TStringList List;
    List.Add("a");
    // The handler is attached after Add, so only destruction could raise the count. Changes is
    // declared outside the block so that it outlives the list.
    List.OnChange = zan::TNotifyEvent::From([&](zan::TObject*) { ++Changes; });
  }
  EXPECT_EQ(Changes, 0);
}

TEST(StringListTest, LoadFromFileOfMissingFileNamesPathAndReason) {
  zan::TStringList List;
  List.SetText("unchanged");
  const std::string Path = "/nonexistent-dir-zan/x.html";
  try {
    List.LoadFromFile(Path);
    FAIL() << "no error";
  } catch (const zan::EFOpenError& E) {
    // The whole message is compared, including the system's wording for a missing file.
    EXPECT_EQ(std::string(E.what()), "cannot open '" + Path + "': No such file or directory");
  }
  EXPECT_EQ(LinesOf(List), TLines{"unchanged"});
}

TEST(StringListTest, LoadFromFileOfDirectoryIsAReadError) {
  zan::TStringList List;
  List.SetText("unchanged");
  const std::string Dir = std::filesystem::temp_directory_path().string();
  try {
    // On Linux a directory can be opened for reading and fails only when it is read, so the error
    // is EReadError and not EFOpenError.
    List.LoadFromFile(Dir);
    FAIL() << "no error";
  } catch (const zan::EReadError& E) {
    EXPECT_NE(std::string(E.what()).find(Dir), std::string::npos) << E.what();
  }
  EXPECT_EQ(LinesOf(List), TLines{"unchanged"});
}

TEST(StringListTest, LoadFromFileKeepsEveryByte) {
  // The process number in the name keeps test runs going on at the same time from sharing the
  // file.
  const auto Path = std::filesystem::temp_directory_path() /
                    ("zan_strings_" + std::to_string(::getpid()) + ".html");
  std::string Bytes = "<p>\0x\r\n\xff\xa0\r\r\nend"s;
  Bytes.append(70000, 'z'); // more than one read chunk
  {
    // The inner block closes the stream, which flushes all bytes to the file before it is loaded.
    std::ofstream Out(Path, std::ios::binary);
    Out << Bytes;
  }
  zan::TStringList List;
  List.LoadFromFile(Path.string());
  std::filesystem::remove(Path);
  // The line ends are CR LF, a lone CR, then CR LF. The last two stand side by side and enclose
  // the empty third line; the long tail has no line end and is the fourth.
  ASSERT_EQ(List.Count(), 4);
  EXPECT_EQ(List[0], "<p>\0x"s);
  EXPECT_EQ(List[1], "\xff\xa0");
  EXPECT_EQ(List[2], "");
  EXPECT_EQ(List[3], "end" + std::string(70000, 'z'));
}

TEST(StringListTest, LoadFromStreamInFailedStateIsAReadError) {
  zan::TStringList List;
  List.Add("unchanged");
  std::istringstream In("data");
  // The stream still holds "data", but its failed state must raise an error before the list's
  // lines are replaced.
  In.setstate(std::ios::badbit);
  EXPECT_THROW(List.LoadFromStream(In), zan::EReadError);
  EXPECT_EQ(LinesOf(List), TLines{"unchanged"});
}

TEST(StringListTest, LoadFromStreamWithExceptionsSwitchedOn) {
  zan::TStringList List;
  std::istringstream In("a\0\nb"s);
  // Reaching the end of a stream sets eofbit, which this mask turns into an exception. An ordinary
  // read to the end must still count as success.
  In.exceptions(std::ios::failbit | std::ios::eofbit);
  List.LoadFromStream(In);
  EXPECT_EQ(LinesOf(List), (TLines{"a\0"s, "b"}));
}

// Lines of 16 MiB and more are kept apart from the short ones' packed form; they must read,
// replace, move and join like any other line.
TEST(StringListTest, LinesOfSixteenMebibytesAndMore) {
  // 1 << 24 is 16,777,216 bytes, so one line is exactly at the limit and the other five bytes
  // above it.
  const std::string Long(std::size_t{1} << 24, 'L'), Longer((std::size_t{1} << 24) + 5, 'M');
  zan::TStringList List;
  List.SetText("a\n" + Long + "\r\nb");
  ASSERT_EQ(List.Count(), 3);
  EXPECT_EQ(List[1], Long);
  EXPECT_EQ(List[2], "b");
  List.Insert(0, Longer);
  // After the insertion the lines are Longer, a, Long, b. The two Puts exchange the kinds: a long
  // line gives way to a short one, and a short one to a long one.
  List.Put(2, "short");
  List.Put(3, Long);
  List.Add(List.Get(0)); // a long line of the list itself
  EXPECT_EQ(LinesOf(List), (TLines{Longer, "a", "short", Long, Longer}));
  List.Delete(0);
  EXPECT_EQ(List.Text(), "a\r\nshort\r\n" + Long + "\r\n" + Longer + "\r\n");
  EXPECT_EQ(List.TextLength(), List.Text().size());
  std::istringstream In(Long + "\n" + Longer);
  List.LoadFromStream(In);
  EXPECT_EQ(LinesOf(List), (TLines{Long, Longer}));
}

TEST(StringListTest, ASplitTextIsKeptAsItsJoinedText) {
  for (const TSplitCase& C : SplitCases) {
    zan::TStringList FromText, FromStream;
    FromText.SetText(C.Text);
    std::istringstream In(C.Text);
    FromStream.LoadFromStream(In);
    for (const zan::TStringList* List : {&FromText, &FromStream}) {
      const zan::TStringList::TTextHold Hold = List->HoldText();
      // Keep is set after either way of filling, even for the empty text, and the held text must
      // equal what Text builds, not the input as it was given.
      EXPECT_TRUE(Hold.Keep) << testing::PrintToString(C.Text);
      EXPECT_EQ(Hold.Text, List->Text()) << testing::PrintToString(C.Text);
    }
  }
}

// A view from HoldText outlives every change of the list, and the list goes on with the
// right lines.
TEST(StringListTest, HeldTextStaysValidAcrossEveryChange) {
  struct TCase {
    const char* Name;
    std::function<void(zan::TStringList&)> Change;
    TLines After;
  };
  const std::vector<TCase> Cases = {
      {"Add", [](zan::TStringList& L) { L.Add("four"); }, {"one", "two", "three", "four"}},
      {"Add of its own line",
       [](zan::TStringList& L) { L.Add(L.Get(0)); },
       {"one", "two", "three", "one"}},
      {"Put of its own line",
       [](zan::TStringList& L) { L.Put(2, L.Get(1)); },
       {"one", "two", "two"}},
      {"Insert",
       [](zan::TStringList& L) { L.Insert(0, L.Get(2)); },
       {"three", "one", "two", "three"}},
      {"Delete first", [](zan::TStringList& L) { L.Delete(0); }, {"two", "three"}},
      {"Delete last", [](zan::TStringList& L) { L.Delete(2); }, {"one", "two"}},
      {"Clear", [](zan::TStringList& L) { L.Clear(); }, {}},
      {"SetText", [](zan::TStringList& L) { L.SetText("x\ny"); }, {"x", "y"}},
      {"Refill",
       [](zan::TStringList& L) {
         // Refill takes the number of lines, a function giving each line's length and one writing
         // its bytes. Here that makes a single line of one byte, "r".
         L.Refill(
             1, [](std::size_t) { return std::size_t{1}; },
             [](std::size_t, char* To) { *To = 'r'; });
       },
       {"r"}},
  };
  for (const TCase& C : Cases) {
    // The list is on the heap so that it can be destroyed while Hold is still in use.
    auto List = std::make_unique<zan::TStringList>();
    List->SetText("one\ntwo\r\nthree");
    const zan::TStringList::TTextHold Hold = List->HoldText();
    ASSERT_TRUE(Hold.Keep);
    C.Change(*List);
    // The hold shows the joined form from before the change, with the mixed line ends of the input
    // already made CR LF.
    EXPECT_EQ(Hold.Text, "one\r\ntwo\r\nthree\r\n") << C.Name;
    EXPECT_EQ(LinesOf(*List), C.After) << C.Name;
    EXPECT_EQ(List->Text(), [&] {
      std::string T;
      for (const std::string& L : C.After) T += L + "\r\n";
      return T;
    }()) << C.Name;
    List.reset(); // the held bytes outlive the list too
    EXPECT_EQ(Hold.Text, "one\r\ntwo\r\nthree\r\n") << C.Name;
  }
}

TEST(StringListTest, AnEditInTheMiddleEndsTheJoinedTextUntilTheLinesAreSetAgain) {
  zan::TStringList List;
  List.SetText("a\nb\nc");
  List.Put(1, "bb");
  // Without a kept joined text, Text must still give the right result from the lines. Setting that
  // result as the new text brings the kept form back.
  EXPECT_FALSE(List.HoldText().Keep);
  EXPECT_EQ(List.Text(), "a\r\nbb\r\nc\r\n");
  List.SetText(List.Text());
  EXPECT_TRUE(List.HoldText().Keep);
  EXPECT_EQ(List.HoldText().Text, "a\r\nbb\r\nc\r\n");
}

TEST(StringListTest, ClassNames) {
  zan::TStringList List;
  const zan::TStrings& Base = List;
  // The call goes through a base reference, so the name must come from the object's actual class.
  // Parents are compared by address, which relies on each class having a single info object.
  EXPECT_EQ(Base.ClassName(), "TStringList");
  EXPECT_TRUE(List.ClassInfo().InheritsFrom(zan::TStrings::StaticClassInfo()));
  EXPECT_EQ(zan::TStrings::StaticClassInfo().Name(), "TStrings");
  EXPECT_EQ(zan::TStrings::StaticClassInfo().Parent(), &zan::TObject::StaticClassInfo());
}

} // namespace
