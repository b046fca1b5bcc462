// Content to events: each row gives the lines of Content (each followed by CR LF in the
// scanned text) and the events of one parse with every handler assigned.

#include "EventRecorder.h"

#include <gtest/gtest.h>

namespace {

using zantest::EventsOf;
using Lines = std::vector<std::string>;
using Events = std::vector<std::string>;

// Checks the parser from the outside: lines go in as Content, and the events that come out are
// compared as text, in order. The table rows go through EventsOf, one test per row. The tests
// after the table drive a parser directly for what a row cannot show, such as aborting on an
// error, a missing handler, a repeated parse, LastTag and LastText, the sender, and long attribute
// items. They assign their handlers before the Parse that is to use them, since the events exist
// only as calls made during it.
struct TParseCase {
  const char* Why;
  // The lines stand here without their breaks, but the CR LF added to each counts in the error
  // positions.
  Lines Content;
  Events Expected;
};

// Error positions count from 1 in the joined text, and an error met at the end of the text lies
// one past the last byte: the two bytes of the row that ends after the name become 4 with CR LF,
// so it expects position 5. A piece that is reported gives its Block first and then its own event;
// a blank run stops at the Block.
const TParseCase ParseCases[] = {
    {"no lines", {}, {}},
    {"a text run loses its line break", {"Hello"}, {"Block(Hello)", "Text(Hello)"}},
    {"tags and text",
     {"<p a=1>x</p>"},
     {"Block(<p a=1>)", "Tag(p|a=1)", "Block(x)", "Text(x)", "Block(</p>)", "Tag(/p)"}},
    {"comment", {"<!-- note -->"}, {"Block(<!-- note -->)", "Comment( note )"}},
    {"dashes inside a comment",
     {"<!-- a -- b -->"},
     {"Block(<!-- a -- b -->)", "Comment( a -- b )"}},
    {"three closing dashes", {"<!-- x --->"}, {"Block(<!-- x --->)", "Comment( x )"}},
    {"dashes and blanks before '>'",
     {"<!-- a -- -- >"},
     {"Block(<!-- a -- -- >)", "Comment( a -- )"}},
    {"empty comment", {"<!---->"}, {"Block(<!---->)", "Comment()"}},
    {"'<!-->' has no closing dashes", {"<!-->"}, {"Error(2,8)"}},
    {"comment never closed", {"<!-- open"}, {"Error(2,12)"}},
    {"script body holds '<'",
     {"<script>if (a<b) go();</script>"},
     {"Block(<script>)", "Tag(script)", "Block(if (a<b) go();)", "Script(if (a<b) go();)",
      "Block(</script>)", "Tag(/script)"}},
    {"script over lines, end tag in capitals",
     {"<script>", "x = 1;", "</SCRIPT>"},
     {"Block(<script>)", "Tag(script)", "Block(x = 1;\r\n)", "Script(x = 1;\r\n)",
      "Block(</SCRIPT>)", "Tag(/SCRIPT)"}},
    {"comment opening a script body",
     {"<script>", "<!-- code -->", "</script>"},
     {"Block(<script>)", "Tag(script)", "Block(<!-- code -->)", "Script( code )",
      "Block(</script>)", "Tag(/script)"}},
    {"after the opening comment the scan returns to markup",
     {"<script><!-- a --> b();</script>"},
     {"Block(<script>)", "Tag(script)", "Block(<!-- a -->)", "Script( a )", "Block( b();)",
      "Text(b();)", "Block(</script>)", "Tag(/script)"}},
    {"empty script body",
     {"<script></script>"},
     {"Block(<script>)", "Tag(script)", "Block()", "Script()", "Block(</script>)", "Tag(/script)"}},
    {"script never closed", {"<script>x"}, {"Block(<script>)", "Tag(script)", "Error(6,12)"}},
    {"'</script >' does not end a body",
     {"<script>a</script >"},
     {"Block(<script>)", "Tag(script)", "Error(6,22)"}},
    {"script tag at the very end", {"<script>"}, {"Block(<script>)", "Tag(script)"}},
    {"document type", {"<!DOCTYPE html>"}, {"Block(<!DOCTYPE html>)", "DTD(DOCTYPE html)"}},
    {"a blank before '!' makes a declaration", {"< !--x-->"}, {"Block(< !--x-->)", "DTD(--x--)"}},
    {"empty declaration", {"<!>"}, {"Block(<!>)", "DTD()"}},
    {"end tag", {"</p>"}, {"Block(</p>)", "Tag(/p)"}},
    {"'/' after the name belongs to it", {"<br/>"}, {"Block(<br/>)", "Tag(br/)"}},
    {"'/' after a blank is dropped", {"<br />"}, {"Block(<br />)", "Tag(br)"}},
    {"blanks around the name", {"< p >"}, {"Block(< p >)", "Tag(p)"}},
    {"empty tag", {"<>"}, {"Block(<>)", "Tag()"}},
    {"a blank run is no text",
     {"<b> </b>"},
     {"Block(<b>)", "Tag(b)", "Block( )", "Block(</b>)", "Tag(/b)"}},
    {"line breaks between tags",
     {"<p>", "", "", "<p>"},
     {"Block(<p>)", "Tag(p)", "Block(\r\n)", "Block(<p>)", "Tag(p)"}},
    {"text ends after the name", {"<p"}, {"Error(1,5)"}},
    {"text ends after '<'", {"abc<"}, {"Block(abc)", "Text(abc)", "Error(1,7)"}},
    {"'>' in text", {"a>b"}, {"Error(5,2)"}},
    {"'<' inside a tag, then its '>' in text", {"<a<b>"}, {"Error(4,3)", "Error(5,5)"}},
    {"'<' inside a quoted value counts", {"<a b=\"<\">"}, {"Error(4,7)", "Error(5,9)"}},
    {"'>' inside a quoted value does not end the tag",
     {"<a b=\">\">"},
     {"Block(<a b=\">\">)", "Tag(a|b=>)"}},
    {"the block ends at an '=' where a name should begin",
     {"<p =x>"},
     {"Block(<p =)", "Tag(p)", "Error(5,6)"}},
    {"a script tag that fails still opens a body",
     {"<script a<b>x</script>"},
     {"Error(4,10)", "Block(>x)", "Script(>x)", "Block(</script>)", "Tag(/script)"}},
    {"closing dashes followed by the line break only", {"<!-- x --"}, {"Error(1,12)"}},
    {"dashes followed by text, then the end", {"<!-- a -- b"}, {"Error(2,14)"}},
    // Beyond the basic table: post-processing reaches names, values and texts only.
    {"references and white space are post-processed",
     {"<a title=\"x &amp;  y\">  a &lt;\tb  </a>"},
     {"Block(<a title=\"x &amp;  y\">)", "Tag(a|title=x & y)", "Block(  a &lt;\tb  )",
      "Text(a < b)", "Block(</a>)", "Tag(/a)"}},
    {"comments and script bodies stay raw",
     {"<!-- &amp;  x --><script> &lt; </script>"},
     {"Block(<!-- &amp;  x -->)", "Comment( &amp;  x )", "Block(<script>)", "Tag(script)",
      "Block( &lt; )", "Script( &lt; )", "Block(</script>)", "Tag(/script)"}},
    {"declaration content is post-processed",
     {"<!DOCTYPE  a &quot;b&quot;>"},
     {"Block(<!DOCTYPE  a &quot;b&quot;>)", "DTD(DOCTYPE a \"b\")"}},
    {"script name in mixed case; lone LF after '>' stays",
     {"<ScRiPt>\nx</script>"},
     {"Block(<ScRiPt>)", "Tag(ScRiPt)", "Block(\nx)", "Script(\nx)", "Block(</script>)",
      "Tag(/script)"}},
};

// The plain TEST cases below use this suite name too without a clash, because GoogleTest registers
// the instantiated rows as Table/ParseEvents.
class ParseEvents : public testing::TestWithParam<TParseCase> {};

// Whole lists are compared, so an extra, missing or misplaced event fails the row just as a wrong
// one does.
TEST_P(ParseEvents, FiresExactlyTheseEvents) {
  const TParseCase& C = GetParam();
  EXPECT_EQ(EventsOf(C.Content), C.Expected) << C.Why;
}

INSTANTIATE_TEST_SUITE_P(Table, ParseEvents, testing::ValuesIn(ParseCases),
                         [](const testing::TestParamInfo<TParseCase>& Info) {
                           // GoogleTest takes only letters, digits and underscores in a name,
                           // which rules out Why. The index counts from 0, so a row put in the
                           // middle renames all rows after it.
                           return "Row" + std::to_string(Info.index);
                         });

// The first line gives two errors in the table, at 3 and at 5; with the abort the second must not
// come. In the other line the tag after the error must give neither Block nor Tag.
TEST(ParseEvents, AbortEndsTheParse) {
  EXPECT_EQ(EventsOf({"<a<b>"}, /*AbortOnError=*/true), Events{"Error(4,3)"});
  EXPECT_EQ(EventsOf({"a>b<p>c"}, true), Events{"Error(5,2)"});
}

TEST(ParseEvents, WithoutErrorHandlerErrorsAreDropped) {
  zan::TZanHtmlParser P;
  zantest::SetLines(P, {"<a<b>"});
  zantest::TEventRecorder R;
  R.AttachAll(P);
  // Has to follow AttachAll, which would otherwise assign the handler again. In the table this
  // line gives errors and nothing else, so the list must stay empty.
  P.OnError = nullptr;
  P.Parse();
  EXPECT_TRUE(R.Events.empty());
}

TEST(ParseEvents, SecondParseOverUnchangedContentRepeatsTheEvents) {
  zan::TZanHtmlParser P;
  zantest::SetLines(P, {"<p a=1>x</p>", "<!-- c -->", "a>b"});
  zantest::TEventRecorder R;
  R.AttachAll(P);
  P.Parse();
  // A copy, since the recorder goes on appending to its own list.
  const Events First = R.Events;
  R.Events.clear();
  P.Parse();
  EXPECT_EQ(R.Events, First);
  // Two empty lists would be equal as well; this makes sure there were events to compare.
  EXPECT_FALSE(First.empty());
}

TEST(ParseEvents, LastTagHoldsTheLastCheckedBlock) {
  struct TCase {
    const char* Line;
    const char* LastTag;
  };
  // No handler is assigned, so the value has to come from the parse itself. After the failed tag
  // it lacks the first '<', and in the last row the text behind the declaration does not replace
  // it.
  const TCase Cases[] = {{"<p a=1>x</p>", "</p>"}, {"<a<b>", "a<b>"}, {"<!x>t", "<!x>"}};
  for (const TCase& C : Cases) {
    zan::TZanHtmlParser P;
    zantest::SetLines(P, {C.Line});
    P.Parse();
    EXPECT_EQ(P.LastTag(), C.LastTag) << C.Line;
  }
}

TEST(ParseEvents, LastTextIsWrittenOnlyWhileOnTextIsAssigned) {
  zan::TZanHtmlParser P;
  zantest::SetLines(P, {"Hello"});
  P.Parse();
  EXPECT_EQ(P.LastText(), "") << "OnText unassigned: left as it was";

  int Calls = 0;
  // Content is the same as in the first parse, so the new handler alone accounts for the different
  // result.
  P.OnText = zan::THtmlTokenEvent::From([&](zan::TObject*, std::string) { ++Calls; });
  P.Parse();
  EXPECT_EQ(P.LastText(), "Hello");
  EXPECT_EQ(Calls, 1);

  // LastText still holds Hello at this point, so an empty value afterwards shows that the blank
  // run wrote it.
  zantest::SetLines(P, {"<b>   </b>"});
  P.Parse();
  EXPECT_EQ(P.LastText(), "") << "a blank run sets it to empty";
  EXPECT_EQ(Calls, 1) << "and fires no OnText";
}

TEST(ParseEvents, LastTextReadDuringTheParseIsTheRunJustReported) {
  // Read from the tag handler that follows each run: raw runs, a decoded one, a collapsed one,
  // a blank one; the last pair of lines is set by a handler, which the running parse ignores.
  zan::TZanHtmlParser P;
  zantest::SetLines(P, {"one<b>a &amp; b<i>  c \t d<u> <s>last"});
  std::vector<std::string> Seen;
  // The empty handler is needed: without one LastText would not be written at all.
  P.OnText = zan::THtmlTokenEvent::From([](zan::TObject*, std::string) {});
  P.OnTag = zan::THtmlTagEvent::From([&](zan::TObject*, std::string Name, zan::TStringList*) {
    Seen.push_back(Name + ":" + P.LastText());
    // The running scan must still reach the run after this tag. The new line is read by the second
    // Parse and holds no tag, so it adds nothing to Seen.
    if (Name == "s") zantest::SetLines(P, {"changed"});
  });
  P.Parse();
  // Each entry pairs a tag with the run before it; the single blank before s gives the entry with
  // nothing after the colon.
  EXPECT_EQ(Seen, (std::vector<std::string>{"b:one", "i:a & b", "u:c d", "s:"}));
  EXPECT_EQ(P.LastText(), "last");
  P.Parse();
  EXPECT_EQ(P.LastText(), "changed");
}

TEST(ParseEvents, SenderIsTheComponent) {
  zan::TZanHtmlParser P;
  zantest::SetLines(P, {"<p>x"});
  std::vector<zan::TObject*> Senders;
  P.OnBlock =
      zan::THtmlTokenEvent::From([&](zan::TObject* S, std::string) { Senders.push_back(S); });
  P.OnTag = zan::THtmlTagEvent::From(
      [&](zan::TObject* S, std::string, zan::TStringList*) { Senders.push_back(S); });
  P.Parse();
  // Two blocks, the tag and the x, plus one tag event make 3; OnText has no handler and adds none.
  // The count is asserted first because the loop would also pass over an empty list.
  ASSERT_EQ(Senders.size(), 3u);
  for (zan::TObject* S : Senders) EXPECT_EQ(S, &P);
}

// The attribute items are copied into the lent list by blocks where the text goes on after a
// name or value, byte for byte where it ends soon or the piece was decoded: every length of
// name and value, at every distance from the end of the text, in both ways.
TEST(ParseEvents, AttributeItemsOfEveryLengthAtEveryDistanceFromTheEnd) {
  // Lengths at and around 8, 16, 32 and 64, where a copy by blocks changes its number of steps,
  // and 0 for an empty value.
  const std::size_t Lengths[] = {0, 1, 2, 3, 4, 7, 8, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 100};
  // Behind the last value come '>', the padding and CR LF, so it ends Pad + 3 bytes before the end
  // of the text: 29 gives 32 and 30 gives 33.
  const std::size_t Paddings[] = {0, 1, 2, 29, 30, 31, 32, 33, 40};
  for (const bool Decoded : {false, true})
    for (const std::size_t L : Lengths)
      for (const std::size_t Pad : Paddings) {
        // L % 9 + 1 keeps this name between 1 and 9 bytes, never empty. The long run is the value
        // of the first attribute and the name of the second, whose value is the short name.
        const std::string Name(L % 9 + 1, 'n'), Value(L, 'v'), Second = "b" + std::string(L, 'w');
        // A decoded value lies in the scanner's buffer, not in the text.
        const std::string Raw = Decoded ? Value + "&amp;" : Value;
        // With L = 0 the decoded form is a lone '&', while the plain one is empty and its item is
        // just "n=".
        const std::string Shown = Decoded ? Value + "&" : Value;
        // For L = 1 and Pad = 2, not decoded, the attributes read nn="v" bw=nn and xx follows the
        // tag.
        const std::string Doc =
            "<p " + Name + "=\"" + Raw + "\" " + Second + "=" + Name + ">" + std::string(Pad, 'x');
        // The list is only lent to the handler, so the items are copied out. The document has one
        // tag, which gives exactly two entries.
        std::vector<std::string> Items;
        zan::TZanHtmlParser P;
        P.Content()->SetText(Doc);
        P.OnTag = zan::THtmlTagEvent::From([&](zan::TObject*, std::string, zan::TStringList* A) {
          for (int I = 0; I < A->Count(); ++I) Items.emplace_back(A->Get(I));
        });
        P.Parse();
        EXPECT_EQ(Items, (Events{Name + "=" + Shown, Second + "=" + Name})) << Doc;
      }
}

} // namespace
