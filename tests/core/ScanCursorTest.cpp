// The scan cursor's primitives and the attribute reader.

#include "core/ScanCursor.h"
#include "core/MarkupScanner.h"

#include <gtest/gtest.h>

namespace {

using TCursor = zan::TScanCursor<zan::TScanSink>;

// C is declared last because members are built in declaration order: Text, Sink and Attrs must
// exist before the cursor is given them, and they are destroyed after it.
struct TCursorFixture {
  explicit TCursorFixture(std::string AText) : Text(std::move(AText)), C(Text, Sink, Attrs) {}
  std::string Text;
  zan::TScanSink Sink;
  zan::TAttributeList Attrs;
  TCursor C;

  // Each item is copied into a string of its own, so the result compares directly with a list of
  // literals.
  std::vector<std::string> Items() const {
    std::vector<std::string> Out;
    for (std::size_t I = 0; I < Attrs.Count(); ++I) Out.emplace_back(Attrs.Item(I));
    return Out;
  }
  // As the scanner does for a tag: past the '<', blanks, the name, then the attributes.
  void ReadTag() {
    C.CurPos = 2;
    // A failed ASSERT leaves only ReadTag, which must return void for it; the calling test goes on
    // and compares whatever state was reached.
    ASSERT_TRUE(C.SkipBlanks());
    C.UseStopSet(zan::TagNameStopChars);
    ASSERT_TRUE(C.ScanUntil());
    C.ReadAttributes();
  }
};

struct TAttrCase {
  std::string Text;
  std::vector<std::string> Items;
  // Positions count from 1. A closed tag leaves CurPos on its '>', not past it; when the text runs
  // out, CurPos is its size plus one, so "<p a=x", six characters long, gives 7.
  std::int32_t CurPos;
  std::int32_t ErrorCode;
  std::int32_t ErrorPos; // checked when ErrorCode is not 0
};

// The rows fix the corner rules. A name without '=' leaves no item, repeated names are both kept,
// and "a=" is an item with an empty value. A '/' belongs to an unquoted value but not to a quoted
// one. In "<p =x>" reading stops on the '=' at 4, since there is no name. A value whose quote is
// never closed is dropped.
const TAttrCase AttrCases[] = {
    {"<a href=\"x.htm\" target=_blank>", {"href=x.htm", "target=_blank"}, 30, 0, 0},
    {"<input disabled name=q>", {"name=q"}, 23, 0, 0},
    {"<p a = \"1\" b='2'>", {"a=1", "b=2"}, 17, 0, 0},
    {"<p a=\"1\"b=2>", {"a=1", "b=2"}, 12, 0, 0},
    {"<p\ta\r\n=\r\n1>", {"a=1"}, 11, 0, 0},
    {"<img src=a.gif/>", {"src=a.gif/"}, 16, 0, 0},
    {"<p a=\"1\"/>", {"a=1"}, 10, 0, 0},
    {"<p a=1\"x\">", {"a=1\"x\""}, 10, 0, 0},
    {"<p a='x\"y'>", {"a=x\"y"}, 11, 0, 0},
    {"<p a=\"x>y\" b=2>", {"a=x>y", "b=2"}, 15, 0, 0},
    {"<p a==1>", {"a==1"}, 8, 0, 0},
    {"<p a=\"\">", {"a="}, 8, 0, 0},
    {"<p a=>", {"a="}, 6, 0, 0},
    {"<p a= >", {"a="}, 7, 0, 0},
    {"<p a>", {}, 5, 0, 0},
    {"<p a b=2>", {"b=2"}, 9, 0, 0},
    {"<p a=1 a=2>", {"a=1", "a=2"}, 11, 0, 0},
    {"<p >", {}, 4, 0, 0},
    {"<p a=1 >", {"a=1"}, 8, 0, 0},
    {"<p =x>", {}, 4, 0, 0},
    {"<p a=\"x\"", {"a=x"}, 9, 0, 0},
    {"<p a=\"x\"\r\n", {"a=x"}, 11, 1, 11},
    {"<p a=\"1\" ", {"a=1"}, 10, 1, 10},
    {"<p a=\"x>", {}, 9, 1, 9},
    {"<p a=\"unterminated>\r\n", {}, 22, 1, 22},
    {"<p a\r\n", {}, 7, 1, 7},
    {"<p a=x", {}, 7, 1, 7},
    {"<p a=\"x>\r\nmore\" b=c>", {"a=x> more", "b=c"}, 20, 0, 0},
};

TEST(ReadAttributes, ReadsTheItemsOfEachTag) {
  for (const TAttrCase& Case : AttrCases) {
    TCursorFixture F(Case.Text);
    F.ReadTag();
    EXPECT_EQ(F.Items(), Case.Items) << Case.Text;
    EXPECT_EQ(F.C.CurPos, Case.CurPos) << Case.Text;
    EXPECT_EQ(F.C.ErrorCode, Case.ErrorCode) << Case.Text;
    // ErrorPos is compared only after an error; the zeros in the other rows are fillers.
    if (Case.ErrorCode != 0) {
      EXPECT_EQ(F.C.ErrorPos, Case.ErrorPos) << Case.Text;
    }
  }
}

TEST(ReadAttributes, AQuotedValueReachesPostProcessingWithItsLineBreaks) {
  TCursorFixture F("<p a=\"x>\r\nmore\" b=c>");
  // The last row of AttrCases reads this same text with the default options and gets a blank for
  // the CR LF. The option has to be changed before ReadTag, which stores the finished items.
  F.Sink.Options.Normalize = false;
  F.ReadTag();
  EXPECT_EQ(F.Items(), (std::vector<std::string>{"a=x>\r\nmore", "b=c"}));
}

TEST(ScanUntil, StopsOnTheStopSetWithoutConsumingIt) {
  TCursorFixture F("ab>cd");
  F.C.UseStopSet(zan::DeclStopChars);
  EXPECT_TRUE(F.C.ScanUntil());
  EXPECT_EQ(F.C.ScanWord, "ab");
  EXPECT_EQ(F.C.CurPos, 3);
  EXPECT_TRUE(F.C.ScanUntil()) << "first character in the set";
  EXPECT_EQ(F.C.ScanWord, "");
  EXPECT_EQ(F.C.CurPos, 3);
  // ScanUntil stays on the '>' however often it is called, so the step past it is made by hand.
  // The rest, "cd", holds no stop character: the scan fails with CurPos at 6, one past the end.
  F.C.CurPos = 4;
  EXPECT_FALSE(F.C.ScanUntil());
  EXPECT_EQ(F.C.CurPos, 6);
  EXPECT_EQ(F.C.ScanWord, "") << "keeps the previous word";
  EXPECT_FALSE(F.C.ScanUntil()) << "entered past the end";
}

// The result tells whether a character is left to read, not whether blanks were skipped. Vertical
// tab, form feed and NUL are not blanks. The NUL text needs an explicit length, as a plain literal
// would give an empty string.
TEST(SkipBlanks, StopsOnAnyOtherCharacter) {
  struct TCase {
    std::string Text;
    bool Result;
    std::int32_t CurPos;
  };
  const TCase Cases[] = {{" \t\r\n\vx", true, 5}, {" \fx", true, 2},
                         {"  \r\n", false, 5},    {"", false, 1},
                         {"x", true, 1},          {std::string("\0", 1), true, 1}};
  for (const TCase& Case : Cases) {
    TCursorFixture F(Case.Text);
    EXPECT_EQ(F.C.SkipBlanks(), Case.Result) << Case.Text;
    EXPECT_EQ(F.C.CurPos, Case.CurPos) << Case.Text;
  }
}

TEST(SkipLineEnd, StepsOverCrLfOrALoneCr) {
  struct TCase {
    std::string Text;
    std::int32_t Moved;
  };
  // A lone LF is not stepped over, so "\n\r" moves nothing. A new cursor stands at 1, which makes
  // CurPos - 1 the distance moved.
  const TCase Cases[] = {{"\r\nx", 2}, {"\rx", 1}, {"\r", 1}, {"\nx", 0},
                         {"\n\r", 0},  {"", 0},    {"x", 0}};
  for (const TCase& Case : Cases) {
    TCursorFixture F(Case.Text);
    F.C.SkipLineEnd();
    EXPECT_EQ(F.C.CurPos - 1, Case.Moved) << Case.Text;
  }
}

TEST(TrimLineBreak, RemovesAtMostOneTrailingLineBreak) {
  // CR LF goes as one break, but LF CR is two: "x\n\r" loses just its CR.
  const std::pair<std::string, std::string> Cases[] = {
      {"", ""},     {"x", "x"},       {"x\r\n", "x"},         {"x\n", "x"},
      {"x\r", "x"}, {"x\n\r", "x\n"}, {"x\r\n\r\n", "x\r\n"}, {"\n", ""},
      {"\r", ""},   {"\r\n", ""},     {"\n\n", "\n"}};
  for (const auto& [In, Out] : Cases) {
    std::string_view Run = In;
    TCursor::TrimLineBreak(Run);
    EXPECT_EQ(Run, Out) << "[" << In << "]";
  }
}

TEST(ReadValue, EmptyQuotedAndEmptyUnquotedValues) {
  TCursorFixture Quoted("\"\"x");
  EXPECT_TRUE(Quoted.C.ReadValue());
  EXPECT_EQ(Quoted.C.AttrValue, "");
  EXPECT_EQ(Quoted.C.CurPos, 3);
  TCursorFixture Unquoted(">");
  // The '>' ends the unquoted value before it has begun and is left unread for the caller, so
  // CurPos stays at 1.
  EXPECT_TRUE(Unquoted.C.ReadValue());
  EXPECT_EQ(Unquoted.C.AttrValue, "");
  EXPECT_EQ(Unquoted.C.CurPos, 1);
}

TEST(ErrorText, EveryErrorNumberHasWords) {
  for (std::int32_t E : {1, 2, 4, 5, 6}) EXPECT_NE(zan::ScanErrorText(E), "unknown error") << E;
  EXPECT_EQ(zan::ScanErrorText(3), "unknown error");
}

} // namespace
