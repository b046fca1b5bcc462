// Inputs the fuzz targets found, at their smallest, with the behaviour they must have.

#include "core/CharRefs.h"
#include "core/MarkupScanner.h"
#include "parser/ZanHtmlParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// A reference whose name is NUL bytes only: the entity lookup packs the name into a key that
// equals the mark of an empty slot and then read the name table at index -1 (found by
// fuzz_scan over raw bytes, then fuzz_translate). The name is in no table, so the reference
// stays as written. The component never meets it (its text ends before the first NUL); the
// free TranslateChars, the component's TranslateChars and the core scanner do.
TEST(KnownFindings, ReferenceNamedOnlyByNulBytesStaysAsWritten) {
  for (const std::string& In : {"&\0;"s, "a&\0\0\0\0\0\0\0\0;b"s, "&\0\0\0\0\0\0\0\0\0;"s}) {
    EXPECT_EQ(zan::TranslateChars(In), In);
    zan::TZanHtmlParser P;
    EXPECT_EQ(P.TranslateChars(In), In);
  }
  struct TTexts : zan::TScanSink {
    std::string Text;
    void OnText(std::string_view T, zan::TSpan) { Text = T; }
  } Sink;
  zan::ScanMarkup("x&\0;y"s, Sink);
  EXPECT_EQ(Sink.Text, "x&\0;y"s);
}

// A handler made from a callable that unassigns or replaces its own event while it runs (a
// one-shot handler): the event held the callable's only reference, so the assignment freed the
// closure in the middle of its call and the rest of the handler used freed memory (found by
// AddressSanitizer in HandlerFaultsTest). The call must keep the callable alive until it
// returns.
TEST(KnownFindings, AHandlerMayUnassignItsOwnEventWhileItRuns) {
  zan::TZanHtmlParser P;
  P.Content()->SetText("<a>x<b>y");
  std::vector<std::string> Seen;
  P.OnTag = zan::THtmlTagEvent::From([&](zan::TObject*, std::string N, zan::TStringList*) {
    P.OnTag.Clear(); // frees this closure unless the call holds it
    Seen.push_back(N);
    P.OnText =
        zan::THtmlTokenEvent::From([&Seen](zan::TObject*, std::string T) { Seen.push_back(T); });
  });
  P.Parse();
  EXPECT_EQ(Seen, (std::vector<std::string>{"a", "x", "y"}));
  // Replaced by another handler from inside: the same.
  Seen.clear();
  P.OnTag = zan::THtmlTagEvent::From([&](zan::TObject*, std::string N, zan::TStringList*) {
    P.OnTag = zan::THtmlTagEvent::From([&Seen](zan::TObject*, std::string M, zan::TStringList*) {
      Seen.push_back("second " + M);
    });
    Seen.push_back("first " + N);
  });
  P.OnText.Clear();
  P.Parse();
  EXPECT_EQ(Seen, (std::vector<std::string>{"first a", "second b"}));
}

} // namespace
