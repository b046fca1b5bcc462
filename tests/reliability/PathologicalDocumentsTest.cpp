// Hostile documents of a few megabytes: each parses to its end with the events the markup
// gives. Time and memory at 100 MB are measured by fuzz/pathological.sh, not here.

#include "PathologicalDocuments.h"
#include "core/EventKinds.h"
#include "parser/ZanHtmlParser.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// The expected figures derive from this size and divide it exactly: nested-tags expects Size / 5 =
// 800,000 blocks and as many tags, and many-attributes expects Size / 4 = 1,000,000 attributes in
// one tag.
constexpr std::size_t Size = 4'000'000;

// Counts per kind (Block, Tag, Text, Comment, Script, DTDTag, Error) and the last error.
struct TOutcome {
  std::array<std::size_t, 7> Counts{};
  int LastError = 0;
  // The maximum over raw blocks, tag names and token texts together, so a long attribute value
  // shows here only through the block that contains it.
  std::size_t LongestToken = 0;
  std::size_t MostAttributes = 0;
  bool operator==(const TOutcome&) const = default;
};

// Uses a new component for each document, so no count carries over. The handlers hold references
// to the locals O and Count, which is sound because the component dies with this call.
TOutcome Parse(const std::string& Text) {
  zan::TZanHtmlParser P;
  P.Content()->SetText(Text);
  TOutcome O;
  auto Count = [&](zan::TEventKind K, std::size_t Length) {
    // The kind's numeric value is the index, so the order of TEventKind and the columns of Cases
    // must agree.
    ++O.Counts[static_cast<std::size_t>(K)];
    O.LongestToken = std::max(O.LongestToken, Length);
  };
  P.OnBlock = zan::THtmlTokenEvent::From(
      [&](zan::TObject*, std::string T) { Count(zan::ekBlock, T.size()); });
  P.OnText = zan::THtmlTokenEvent::From(
      [&](zan::TObject*, std::string T) { Count(zan::ekText, T.size()); });
  P.OnComment = zan::THtmlTokenEvent::From(
      [&](zan::TObject*, std::string T) { Count(zan::ekComment, T.size()); });
  P.OnScript = zan::THtmlTokenEvent::From(
      [&](zan::TObject*, std::string T) { Count(zan::ekScript, T.size()); });
  P.OnDTDTag = zan::THtmlTokenEvent::From(
      [&](zan::TObject*, std::string T) { Count(zan::ekDTDTag, T.size()); });
  P.OnTag = zan::THtmlTagEvent::From([&](zan::TObject*, std::string T, zan::TStringList* A) {
    Count(zan::ekTag, T.size());
    O.MostAttributes = std::max(O.MostAttributes, static_cast<std::size_t>(A->Count()));
  });
  P.OnError = zan::THtmlErrorEvent::From([&](zan::TObject*, std::int32_t E, std::int32_t, bool&) {
    // Length 0 counts the error without touching LongestToken.
    Count(zan::ekError, 0);
    // Each error overwrites the one before: less-in-tags reports two, and only the final 5 is
    // compared.
    O.LastError = E;
  });
  P.Parse();
  return O;
}

struct TCase {
  const char* Kind;
  std::array<std::size_t, 7> Counts; // Block, Tag, Text, Comment, Script, DTDTag, Error
  int LastError;
};

// A LastError of 0 means that no error was reported. A run of blanks or line breaks still gives
// one block but no text event, and an unclosed script gives the block and tag of its start, then
// error 6 with no script event.
const TCase Cases[] = {
    {"less-than", {0, 0, 0, 0, 0, 0, 1}, 1},
    {"ampersand", {1, 0, 1, 0, 0, 0, 0}, 0},
    {"ampersand-semicolon", {1, 0, 1, 0, 0, 0, 0}, 0},
    {"comment-dashes", {0, 0, 0, 0, 0, 0, 1}, 1},
    {"comment-dashes-closed", {1, 0, 0, 1, 0, 0, 0}, 0},
    {"comment-dash-blank", {0, 0, 0, 0, 0, 0, 1}, 1},
    {"quotes", {1, 0, 1, 0, 0, 0, 0}, 0},
    {"tag-quotes", {1, 1, 0, 0, 0, 0, 0}, 0},
    {"blanks", {1, 0, 0, 0, 0, 0, 0}, 0},
    {"tag-blanks", {0, 0, 0, 0, 0, 0, 1}, 1},
    {"long-value", {1, 1, 0, 0, 0, 0, 0}, 0},
    {"many-attributes", {1, 1, 0, 0, 0, 0, 0}, 0},
    {"script-open", {1, 1, 0, 0, 0, 0, 1}, 6},
    {"script-near-end-tags", {1, 1, 0, 0, 0, 0, 1}, 6},
    {"nested-tags", {Size / 5, Size / 5, 0, 0, 0, 0, 0}, 0},
    {"less-in-tags", {0, 0, 0, 0, 0, 0, 2}, 5},
    {"text-greater", {0, 0, 0, 0, 0, 0, 1}, 5},
    {"references", {1, 0, 1, 0, 0, 0, 0}, 0},
    {"line-breaks", {1, 0, 0, 0, 0, 0, 0}, 0},
};

// Returns a reference into the container that PathologicalKinds() gives, so that container must
// outlive the call. An unknown name throws, which fails the test that asked for it.
const zanrel::TPathologicalKind& KindNamed(const std::string& Name) {
  for (const auto& K : zanrel::PathologicalKinds())
    if (Name == K.Name) return K;
  throw std::invalid_argument(Name);
}

TEST(PathologicalDocuments, EveryKindIsTested) {
  // Compares only the sizes; a misspelt name in Cases comes to light in the next test, when
  // KindNamed throws.
  EXPECT_EQ(std::size(Cases), zanrel::PathologicalKinds().size());
}

TEST(PathologicalDocuments, EachParsesToItsEnd) {
  for (const TCase& C : Cases) {
    const TOutcome O = Parse(KindNamed(C.Kind).Build(Size));
    EXPECT_EQ(O.Counts, C.Counts) << C.Kind;
    EXPECT_EQ(O.LastError, C.LastError) << C.Kind;
  }
}

TEST(PathologicalDocuments, LongValuesAndManyAttributesArriveWhole) {
  // With Size at 4,000,000 the raw block is 4,000,008 bytes: the markup around the value adds 8.
  EXPECT_EQ(Parse(KindNamed("long-value").Build(Size)).LongestToken, Size + 8); // the block
  EXPECT_EQ(Parse(KindNamed("many-attributes").Build(Size)).MostAttributes, Size / 4);
  // The raw block counts towards the maximum, so a text event shortened by translation cannot
  // lower it.
  EXPECT_EQ(Parse(KindNamed("references").Build(Size)).LongestToken, Size); // the raw run
}

} // namespace
