// White-space collapsing and the switched post-processing of tokens.

#include "core/Normalize.h"
#include "core/PostProcess.h"
#include "parser/ZanHtmlParser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace {

// Holds std::string rather than char pointers so that a row can contain a NUL.
struct TNormalizeCase {
  std::string Input;
  std::string Output;
};

// A run of blanks, tabs, CR and LF becomes one blank, except at the start, where it vanishes; at
// the end one blank stays. Form feed, vertical tab, NUL and the byte A0 count as ordinary
// characters.
const TNormalizeCase NormalizeCases[] = {
    {"", ""},
    {" ", ""},
    {" a", "a"},
    {"a ", "a "},
    {"  a  b  ", "a b "},
    {"a b c", "a b c"},
    {"a\t\tb", "a b"},
    {"a\r\nb", "a b"},
    {"a \t\r\n b", "a b"},
    {"\t\r\n", ""},
    {"a\fb", "a\fb"},
    {"a\vb", "a\vb"},
    {std::string("a\0b", 3), std::string("a\0b", 3)},
    {"a\xA0\xA0 b", "a\xA0\xA0 b"},
    {"\na", "a"},
    {"a\n", "a "},
};

TEST(DoNormalize, CollapsesEveryWhiteSpaceRunIntoOneBlank) {
  for (const TNormalizeCase& C : NormalizeCases) {
    EXPECT_EQ(zan::DoNormalize(C.Input), C.Output) << "[" << C.Input << "]";
    // IsNormalized must be true exactly when DoNormalize would change nothing. Comparing lengths
    // would not do: a and LF keeps its length but turns into a and a blank.
    EXPECT_EQ(zan::IsNormalized(C.Input), C.Input == C.Output) << "[" << C.Input << "]";
  }
}

// The rule byte by byte, as it reads.
std::string NormalizeByteByByte(std::string_view Token) {
  // The output is the only state: while it is empty, white space is leading and dropped; when it
  // ends in a blank, the current run is already written.
  std::string Out;
  for (char C : Token) {
    if (C != ' ' && C != '\t' && C != '\n' && C != '\r')
      Out += C;
    else if (!Out.empty() && Out.back() != ' ')
      Out += ' ';
  }
  return Out;
}

TEST(DoNormalize, AgreesWithTheRuleOnRandomTokensOfEveryLength) {
  // Runs of white space of every kind across the sixteen-byte pieces the collapsing copies.
  std::mt19937 Random(12);
  // The order matters, because a round draws from the first Spread entries only. A Spread of 2
  // gives just a and b, while 11 reaches every entry, down to NUL and A0.
  const char Alphabet[] = {'a', 'b', ' ', ' ', ' ', '\t', '\n', '\r', '\f', '\0', '\xA0'};
  for (int Round = 0; Round < 4000; ++Round) {
    std::string Token(Random() % 70, 'x');
    // Mostly ordinary text with single blanks, the kind copied piece by piece.
    const unsigned Spread = 2 + Random() % 10;
    for (char& C : Token) C = Alphabet[Random() % Spread];
    EXPECT_EQ(zan::DoNormalize(Token), NormalizeByteByByte(Token)) << "[" << Token << "]";
  }
}

struct TPosProcessCase {
  bool Translate;
  bool Normalize;
  std::string Token;
  std::string Result;
};

// References are decoded before white space is collapsed: x&#32;&#32;y first becomes x, two
// blanks, y and then x y. The other order would leave both blanks.
const TPosProcessCase PosProcessCases[] = {
    {true, true, "", ""},
    {true, true, "a &amp;  b", "a & b"},
    {true, true, "x&#32;&#32;y", "x y"},
    {true, true, " &#65; ", "A "},
    {true, true, "&nbsp;&nbsp;", "\xA0\xA0"},
    {true, false, "a  b", "a  b"},
    {false, true, "x&#32;&#32;y", "x&#32;&#32;y"},
    {false, true, "a\r\nb", "a b"},
    {false, false, "  a &amp; b  ", "  a &amp; b  "},
    {true, true, "&#9;x&#10;&#13;y", "x y"},
    {true, false, "&lt;b&gt;", "<b>"},
};

TEST(PosProcess, AppliesTheSwitchedStepsInOrder) {
  zan::TZanHtmlParser P;
  // One processor and one buffer serve all rows, so leftovers of an earlier row would show.
  zan::TPostProcessor Processor;
  std::string Out;
  for (const TPosProcessCase& C : PosProcessCases) {
    P.SetTranslate(C.Translate);
    P.SetNormalize(C.Normalize);
    EXPECT_EQ(P.PosProcess(C.Token), C.Result) << C.Token;
    // The scanner's buffer-reusing form agrees with the component's method.
    EXPECT_EQ(Processor.Apply(C.Token, C.Translate, C.Normalize, Out), C.Result) << C.Token;
  }
}

TEST(PosProcess, TheReusedBuffersDoNotLeakIntoLaterResults) {
  zan::TPostProcessor Processor;
  std::string A, B;
  // Name is a view, and it is checked only after the second Apply, which must not disturb it.
  const std::string_view Name = Processor.Apply("a&amp;b", true, true, A);
  const std::string_view Value = Processor.Apply("c  &lt;", true, true, B);
  EXPECT_EQ(Name, "a&b");
  EXPECT_EQ(Value, "c <");
  // Writes to A again, so Name must not be read from here on.
  EXPECT_EQ(Processor.Apply("x&gt;", true, false, A), "x>");
  EXPECT_EQ(Processor.Apply("plain", true, true, A), "plain");
}

} // namespace
