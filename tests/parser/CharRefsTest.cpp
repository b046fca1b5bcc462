// Character reference decoding, the integer conversion behind it and the entity-name table.

#include "core/CharRefs.h"
#include "core/EntityTable.h"
#include "parser/EntityNames.h"
#include "parser/ZanHtmlParser.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Checks how character references in HTML text become single bytes, together with the two parts
// this rests on: the strict conversion of digits to a 32-bit integer and the table of entity names
// indexed by character code. The decoding cases are kept as data and run through both the free
// function and the component's method, so the two cannot drift apart. The table exists only while
// its unit is started, so tests that read it directly call EnsureQzRegStarted first.
struct TDecodeCase {
  std::string Token;
  std::string Result;
  const char* Why;
};

// A reference that cannot be decoded stays in the text unchanged, and a number keeps only its low
// eight bits: 300 is 0x12C, so 0x2C, a comma, is left. In the row with 300 zeros the first 255
// digits are all zero, so the result is a NUL byte and not 'B'. Token and Result are std::string
// because some rows hold NULs or are built at run time. The "\xA9" literal is split because the
// escape would otherwise take in the digits of 2004.
const TDecodeCase DecodeCases[] = {
    {"", "", "nothing to decode"},
    {"plain text", "plain text", "no '&'"},
    {"a &amp; b", "a & b", "named reference"},
    {"x&lt;y&gt;", "x<y>", "two named references"},
    {"&copy;2004",
     "\xA9"
     "2004",
     "a Latin-1 name"},
    {"&#65;&#x42;", "AB", "decimal then hexadecimal"},
    {"&#X42;", "B", "'#X' serves as well as '#x'"},
    {"&#xZZ;", "&#xZZ;", "conversion fails"},
    {"&#;", "&#;", "decimal without digits"},
    {"&#x;", "&#x;", "hexadecimal without digits"},
    {"&#65 ;", "&#65 ;", "a blank after the digits"},
    {"&nbsp", "&nbsp", "no ';' after the '&'"},
    {"&lt;&gt", "<&gt", "the last '&' has no ';'"},
    {"a & b; c", "a & b; c", "the name ' b' is unknown"},
    {"a &amp b; c", "a &amp b; c", "the name runs to the first ';'"},
    {"AT&T &amp; x", "AT&T & x", "an '&' before the ';' is plain text"},
    {"&&amp;", "&&", "first '&' plain, second starts a reference"},
    {"&AMP;", "&AMP;", "names match with their case"},
    {"&;", "&;", "empty name"},
    {"&amp;lt;", "&lt;", "one level deep"},
    {"&#300;", ",", "low eight bits of 12C"},
    {"&#321;", "A", "low eight bits of 141"},
    {"&#x141;", "A", "low eight bits of 141"},
    {"&#256;", std::string(1, '\0'), "low eight bits of 100"},
    {"&#0065;", "A", "leading zeros"},
    {"&#+65;", "A", "the decimal form takes a sign"},
    {"&#$41;", "A", "and the '$' form"},
    {"&#-1;", "\xFF", "negative values in two's complement"},
    {"&#x-41;", "&#x-41;", "a sign among hexadecimal digits fails"},
    {"&#2147483647;", "\xFF", "the largest 32-bit value"},
    {"&#2147483648;", "&#2147483648;", "beyond 32 bits fails"},
    {"&#-2147483648;", std::string(1, '\0'), "the smallest 32-bit value"},
    {"&#xFFFFFFFF;", "\xFF", "hexadecimal takes all 32 bits"},
    {"&#x100000000;", "&#x100000000;", "beyond 32 bits fails"},
    {"&AElig;&aelig;", "\xC6\xE6", "two names that differ in case"},
    {"&yuml;&nbsp;&quot;", "\xFF\xA0\"", "first, last and markup names"},
    {"&#" + std::string(300, '0') + "66;", std::string(1, '\0'),
     "only the first 255 digits are converted; the rest of the name is ignored"},
    {"x&#65;&", "xA&", "a trailing '&' stays"},
    {"&a&b&c;", "&a&b&c;", "'&'s before one ';' are plain text but the last"},
};

TEST(TranslateChars, DecodesAsTheTableSays) {
  for (const TDecodeCase& C : DecodeCases) {
    const std::string Out = zan::TranslateChars(C.Token);
    EXPECT_EQ(Out, C.Result) << C.Why << ": " << C.Token;
    // Even a short reference such as "&lt;" takes four characters and yields one, and everything
    // else is copied as it is, so decoding never makes the text grow.
    EXPECT_LE(Out.size(), C.Token.size()) << "never longer: " << C.Token;
  }
}

TEST(TranslateChars, TheComponentMethodGivesTheSameResult) {
  zan::TZanHtmlParser P;
  for (const TDecodeCase& C : DecodeCases) EXPECT_EQ(P.TranslateChars(C.Token), C.Result);
}

TEST(TranslateChars, TheDigitLimitCutsAfter255Characters) {
  // 254 zeros then '65': the first 255 characters hold '6' last; "0...06" is 6.
  const std::string Name = "&#" + std::string(254, '0') + "65;";
  // The final '5' is the 256th character and is cut off. Without the limit the number would be 65
  // and the result 'A'.
  EXPECT_EQ(zan::TranslateChars(Name), std::string(1, '\x06'));
}

// An empty Value means that the text must be rejected, which keeps failure apart from a valid 0.
struct TIntCase {
  const char* Text;
  std::optional<std::int32_t> Value;
};

TEST(StrToInt32, AcceptsSignDecimalAndDollarHex) {
  // Decimal text must fit the signed range, so 2147483648 fails. Hexadecimal may fill all 32 bits
  // and is read as two's complement, so $FFFFFFFF is -1. A sign may stand before '$' but not after
  // it, and blanks are refused at both ends.
  const TIntCase Cases[] = {
      {"0", 0},
      {"65", 65},
      {"+65", 65},
      {"-65", -65},
      {"$41", 65},
      {"$ff", 255},
      {"+$41", 65},
      {"-$41", -65},
      {"$FFFFFFFF", -1},
      {"$80000000", INT32_MIN},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"$", std::nullopt},
      {"-$", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"$100000000", std::nullopt},
      {"12a", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"$-1", std::nullopt},
      {"--1", std::nullopt},
      {"0x10", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const TIntCase& C : Cases) EXPECT_EQ(zan::StrToInt32(C.Text), C.Value) << C.Text;
}

TEST(EntityNames, HoldsTheHundredNamesAtTheirCodes) {
  zan::EnsureQzRegStarted();
  const auto& Names = zan::EntityNames();
  std::set<std::string> Distinct;
  int Filled = 0;
  for (int Code = 0; Code < 256; ++Code) {
    const std::string& Name = Names[static_cast<std::size_t>(Code)];
    // An empty string marks a code that has no entity name.
    if (Name.empty()) continue;
    ++Filled;
    Distinct.insert(Name);
    // Allows four markup characters and the 96 codes from 160 to 255. With exactly 100 slots
    // filled, as checked below, not one of these codes can be missing.
    EXPECT_TRUE(Code == 34 || Code == 38 || Code == 60 || Code == 62 || Code >= 160) << Code;
    // Looking the name up must lead back to the same code, which a name listed twice could not do
    // for both of its slots.
    EXPECT_EQ(zan::FindEntityCode(Name), Code) << Name;
  }
  EXPECT_EQ(Filled, 100);
  EXPECT_EQ(Distinct.size(), 100u);
  const std::pair<int, const char*> Spots[] = {
      {34, "quot"},   {38, "amp"},    {60, "lt"},      {62, "gt"},     {160, "nbsp"},
      {173, "shy"},   {198, "AElig"}, {208, "ETH"},    {215, "times"}, {222, "THORN"},
      {223, "szlig"}, {230, "aelig"}, {247, "divide"}, {255, "yuml"}};
  for (const auto& [Code, Name] : Spots) EXPECT_EQ(Names[static_cast<std::size_t>(Code)], Name);
  // Covers a wrong case, a name cut short, one with a letter too many, and the empty name, which
  // must not match the table's empty slots.
  for (const char* Unknown : {"", "AMP", "Amp", "apos", "euro", "nbs", "nbspx"})
    EXPECT_EQ(zan::FindEntityCode(Unknown), -1) << Unknown;
  // The explicit length 3 keeps the NUL in the view, so this is a different name from "lt".
  EXPECT_EQ(zan::FindEntityCode(std::string_view("lt\0", 3)), -1);
}

TEST(EntityNames, TheUnitStartsOnceAndStopsAtTheBalancingFinalization) {
  zan::EnsureQzRegStarted(); // the plain library's own start
  // The test compares with this value and not with -1, as other code in the process may have
  // started the unit more than once.
  const int Base = zan::QzRegStartCounter();
  ASSERT_LT(Base, 0);
  zan::QzRegInitialization(); // a second table lists the unit
  EXPECT_EQ(zan::QzRegStartCounter(), Base - 1);
  // Balances the start above, so the counter is back at Base for the tests that follow.
  zan::QzRegFinalization();
  EXPECT_EQ(zan::QzRegStartCounter(), Base);
  EXPECT_EQ(zan::EntityNames()[38], "amp") << "the table stays until the balancing stop";
}

} // namespace

namespace {

TEST(EntityNames, NamesOfNulBytesMatchNothing) {
  zan::EnsureQzRegStarted();
  // Names made only of NULs have a length and are not empty, so they must match neither an unused
  // slot nor the end of a stored name.
  for (std::size_t N = 1; N <= 9; ++N)
    EXPECT_EQ(zan::FindEntityCode(std::string(N, '\0')), -1) << N;
  // Four characters against the three of "amp": the NUL counts as part of the name and does not
  // end it.
  EXPECT_EQ(zan::FindEntityCode(std::string_view("amp\0", 4)), -1);
}

} // namespace
