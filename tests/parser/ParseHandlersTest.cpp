// What handlers may do during a parse: throw, parse again, change Content or the switches.

#include "EventRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

using zantest::SetLines;
using Events = std::vector<std::string>;

// Runs handlers that interfere with the parse calling them and checks what the running parse and
// the next one report. A test builds its own parser, assigns handlers that note what they see and
// then act, and compares the notes in order. The rule behind most of the expected lists is that a
// running parse keeps the text it began with, so a changed Content shows up in the next parse,
// nested ones included. Switches and handlers, by contrast, are looked at again as the parse goes
// on. A flag or counter limits an action to one tag where repeating it would disturb the result.
struct THandlerFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

TEST(ParseHandlers, AThrowingHandlerEndsTheParseAndTheExceptionReachesTheCaller) {
  // One document with every kind of event; the handler of each kind throws in turn.
  const std::vector<std::string> Doc = {"<!DOCTYPE x><p a=1>t<!-- c --><script>s</script>a>b"};
  // The names select the assignments below. A name that none of them matches would leave the
  // recorder in place, and the EXPECT_THROW would fail.
  const char* Kinds[] = {"Block", "Tag", "Text", "Comment", "Script", "DTD", "Error"};
  for (const char* Kind : Kinds) {
    zan::TZanHtmlParser P;
    SetLines(P, Doc);
    zantest::TEventRecorder R;
    // Comes first, so that the other kinds keep a recording handler and just the one under test is
    // replaced.
    R.AttachAll(P);
    const std::string Name = Kind;
    // Fits the events that carry one string; Tag and Error have other parameters and need lambdas
    // of their own.
    auto Throw = [Name](zan::TObject*, std::string) { throw THandlerFault(Name); };
    if (Name == "Block") P.OnBlock = zan::THtmlTokenEvent::From(Throw);
    if (Name == "Text") P.OnText = zan::THtmlTokenEvent::From(Throw);
    if (Name == "Comment") P.OnComment = zan::THtmlTokenEvent::From(Throw);
    if (Name == "Script") P.OnScript = zan::THtmlTokenEvent::From(Throw);
    if (Name == "DTD") P.OnDTDTag = zan::THtmlTokenEvent::From(Throw);
    if (Name == "Tag")
      P.OnTag = zan::THtmlTagEvent::From(
          [](zan::TObject*, std::string, zan::TStringList*) { throw THandlerFault("Tag"); });
    if (Name == "Error")
      P.OnError = zan::THtmlErrorEvent::From(
          [](zan::TObject*, std::int32_t, std::int32_t, bool&) { throw THandlerFault("Error"); });
    // Asks for this file's own type, so an unrelated exception does not pass for the handler's.
    EXPECT_THROW(P.Parse(), THandlerFault) << Kind;
    // The component is still usable afterwards.
    R.AttachAll(P);
    // Drops what was recorded before the throw, so that the check below sees the second parse
    // alone.
    R.Events.clear();
    P.Parse();
    // The '>' stands at 50: the declaration takes 12 bytes, the p tag 7, t 1, the comment 10, the
    // script with its tags 18, and a 1, which makes 49. It gives the last event of the document,
    // so meeting it shows that the scan got through to the end.
    EXPECT_EQ(R.Events.back(), "Error(5,50)") << Kind;
  }
}

TEST(ParseHandlers, ANestedParseHasItsOwnCursorAndAttributeList) {
  zan::TZanHtmlParser P;
  SetLines(P, {"<a x=1><b y=2>"});
  Events Seen;
  int Depth = 0;
  P.OnTag = zan::THtmlTagEvent::From([&](zan::TObject*, std::string Name, zan::TStringList* A) {
    Seen.push_back(std::to_string(Depth) + zantest::TagLine(Name, A));
    // The Depth test stops the recursion: the inner parse meets the same first tag at depth 1 and
    // must not start another.
    if (Depth == 0 && Name == "a") {
      ++Depth;
      P.Parse();
      --Depth;
      // The outer list is untouched by the inner parse.
      Seen.push_back("after " + zantest::TagLine(Name, A));
    }
  });
  P.Parse();
  // The digit is the depth. The inner parse runs through both tags inside the outer handler's
  // first call, and then the outer one goes on with its second tag.
  EXPECT_EQ(Seen, (Events{"0Tag(a|x=1)", "1Tag(a|x=1)", "1Tag(b|y=2)", "after Tag(a|x=1)",
                          "0Tag(b|y=2)"}));
}

TEST(ParseHandlers, ChangingContentDuringAParseShowsAtTheNextParse) {
  zan::TZanHtmlParser P;
  SetLines(P, {"<a>one<b>two"});
  zantest::TEventRecorder R;
  R.AttachAll(P);
  bool Changed = false;
  // Replaces the recorder's tag handler, so it has to write the Tag line itself; the attributes
  // are left out.
  P.OnTag = zan::THtmlTagEvent::From([&](zan::TObject*, std::string Name, zan::TStringList*) {
    R.Events.push_back("Tag(" + Name + ")");
    if (!Changed) {
      Changed = true;
      P.Content()->Clear();
      P.Content()->Add("<c>three");
    }
  });
  P.Parse();
  EXPECT_EQ(R.Events, (Events{"Block(<a>)", "Tag(a)", "Block(one)", "Text(one)", "Block(<b>)",
                              "Tag(b)", "Block(two)", "Text(two)"}));
  R.Events.clear();
  P.Parse();
  EXPECT_EQ(R.Events, (Events{"Block(<c>)", "Tag(c)", "Block(three)", "Text(three)"}));
}

// The text a parse scans is the list's own block while the lines are joined: whatever a
// handler does to the list, the running scan goes on over the text it began with.
TEST(ParseHandlers, EveryKindOfEditDuringAParseLeavesTheRunningScanItsText) {
  // Lambdas without captures, because they have to convert to plain function pointers.
  const std::vector<std::pair<const char*, void (*)(zan::TStrings&)>> Edits = {
      {"Add", [](zan::TStrings& L) { L.Add("<z>"); }},
      {"Put", [](zan::TStrings& L) { L.Put(0, L.Get(0).substr(1)); }},
      {"Insert", [](zan::TStrings& L) { L.Insert(0, "<z>"); }},
      {"Delete", [](zan::TStrings& L) { L.Delete(0); }},
      {"Clear", [](zan::TStrings& L) { L.Clear(); }},
      {"SetText", [](zan::TStrings& L) { L.SetText("<z>"); }},
  };
  for (const auto& Row : Edits) {
    // Named copies, not a structured binding: clang 14 cannot capture one in a lambda.
    const char* const Name = Row.first;
    void (*const Edit)(zan::TStrings&) = Row.second;
    zan::TZanHtmlParser P;
    P.Content()->SetText("<a>one\n<b>two");
    Events Seen;
    bool Edited = false;
    P.OnText = zan::THtmlTokenEvent::From([&](zan::TObject*, std::string T) { Seen.push_back(T); });
    P.OnTag = zan::THtmlTagEvent::From([&](zan::TObject*, std::string Tag, zan::TStringList*) {
      Seen.push_back(Tag);
      // One edit per row. The flag stays set for the second Parse, so Expected, built from the
      // lines in between, still describes the list.
      if (!Edited) {
        Edited = true;
        Edit(*P.Content());
      }
    });
    P.Parse();
    EXPECT_EQ(Seen, (Events{"a", "one", "b", "two"})) << Name;
    // Two lines of 6 bytes, each with CR LF, make 16. The lone LF in the input counts as a line
    // end and comes out as two bytes, and the edit leaves the length of the scanned text as it
    // was.
    EXPECT_EQ(P.SourceLength(), 16) << Name;
    // Rebuilds the text from the edited lines: after Delete it is the second line with CR LF, 8
    // bytes, and after Clear it is empty.
    std::string Expected;
    for (int I = 0; I < P.Content()->Count(); ++I)
      Expected += std::string(P.Content()->Get(I)) + "\r\n";
    P.Parse();
    EXPECT_EQ(P.Source(), Expected) << Name;
  }
}

TEST(ParseHandlers, ANestedParseAfterAChangeReadsTheNewTextAndTheOuterGoesOnOverTheOld) {
  zan::TZanHtmlParser P;
  SetLines(P, {"<a>x"});
  Events Seen;
  bool Nested = false;
  P.OnText = zan::THtmlTokenEvent::From([&](zan::TObject*, std::string T) { Seen.push_back(T); });
  P.OnTag = zan::THtmlTagEvent::From([&](zan::TObject*, std::string Name, zan::TStringList*) {
    Seen.push_back(Name);
    if (!Nested) {
      Nested = true;
      SetLines(P, {"<b>y"});
      P.Parse();
    }
  });
  P.Parse();
  // The inner parse runs to its end inside the handler for a, so b and y come before x, which the
  // outer parse still takes from the old text.
  EXPECT_EQ(Seen, (Events{"a", "b", "y", "x"}));
  EXPECT_EQ(P.SourceLength(), 6) << "the nested parse set the length of the new text";
}

TEST(ParseHandlers, SwitchesChangedByAHandlerApplyFromTheNextToken) {
  zan::TZanHtmlParser P;
  SetLines(P, {"<p>a &amp;  b<p>a &amp;  b"});
  Events Texts;
  P.OnText = zan::THtmlTokenEvent::From([&](zan::TObject*, std::string T) {
    Texts.push_back(T);
    // The text passed in was already decoded and collapsed, so the first run is noted as "a & b".
    // The second, equal in the source, arrives raw with its reference and both blanks.
    P.SetTranslate(false);
    P.SetTextNormalize(false);
  });
  P.Parse();
  EXPECT_EQ(Texts, (Events{"a & b", "a &amp;  b"}));
}

TEST(ParseHandlers, AnOnErrorHandlerAssignedByAnotherHandlerSeesTheDroppedError) {
  // Without a handler an error is dropped and its number kept. A handler assigned later in
  // the parse hears of it at the end of the next iteration, unless that iteration read a
  // tag's attributes, which clears the number first.
  for (const auto& [Line, Expected] :
       {std::pair<const char*, Events>{"a>b<!x>", {"Error(5,2)"}}, {"a>b<p>", {}}}) {
    zan::TZanHtmlParser P;
    SetLines(P, {Line});
    zantest::TEventRecorder R;
    // Nothing else is bound to R, so Events can hold errors alone. When the tag or declaration
    // handler calls this, the '>' at 2 has already gone by unheard.
    auto Assign = [&] {
      P.OnError = zan::THtmlErrorEvent::Bind<&zantest::TEventRecorder::OnError>(&R);
    };
    P.OnDTDTag = zan::THtmlTokenEvent::From([&](zan::TObject*, std::string) { Assign(); });
    P.OnTag =
        zan::THtmlTagEvent::From([&](zan::TObject*, std::string, zan::TStringList*) { Assign(); });
    P.Parse();
    EXPECT_EQ(R.Events, Expected) << Line;
  }
}

TEST(ParseHandlers, AttributeListIsLentOncePerParseAndFilledPerTag) {
  zan::TZanHtmlParser P;
  SetLines(P, {"<a x=1 y=2><b><c z=3>"});
  std::vector<zan::TStringList*> Lists;
  Events Seen;
  P.OnTag = zan::THtmlTagEvent::From([&](zan::TObject*, std::string Name, zan::TStringList* A) {
    Lists.push_back(A);
    Seen.push_back(zantest::TagLine(Name, A));
    EXPECT_GE(A->Capacity(), 200);
    A->Add("changed=by handler"); // has no effect on the scan
  });
  P.Parse();
  // The item added by the handler is missing from the later tags because the list is filled anew
  // for each; the second tag, without attributes, shows it empty.
  EXPECT_EQ(Seen, (Events{"Tag(a|x=1|y=2)", "Tag(b)", "Tag(c|z=3)"}));
  ASSERT_EQ(Lists.size(), 3u);
  // The same object comes at every tag, so a handler that keeps the pointer will find the items of
  // a later tag in it. What is to last must be copied.
  EXPECT_EQ(Lists[0], Lists[1]);
  EXPECT_EQ(Lists[1], Lists[2]);
}

// What a handler does with the attribute list it is lent, and what it sees at the next tags:
// each row acts at every tag (its index counted from 0) and notes what it sees.
TEST(ParseHandlers, TheAttributeListFromTagToTag) {
  using TAct = std::function<void(zan::TZanHtmlParser&, zan::TStringList*, int, Events&)>;
  struct TRow {
    const char* Name;
    const char* Doc;
    TAct Act;
    Events Expected;
  };
  // Held through a shared pointer because std::function calls a lambda whose captures are const;
  // the vector behind the pointer can still grow from tag to tag.
  const auto Kept = std::make_shared<std::vector<std::string>>();
  const auto Hold = std::make_shared<zan::TStringList::TTextHold>();
  const TRow Rows[] = {
      {"copies kept by a handler outlive the list's next refills",
       "<a x=1 y=&amp;></a><b z=3>",
       [Kept](zan::TZanHtmlParser&, zan::TStringList* A, int Tag, Events& Seen) {
         for (int I = 0; I < A->Count(); ++I) Kept->emplace_back(A->Get(I));
         // The end tag counts too, so index 2 is the b tag, after two refills of the list.
         if (Tag == 2)
           for (const std::string& Item : *Kept) Seen.push_back("kept " + Item);
       },
       {"Tag(a|x=1|y=&)", "Tag(/a)", "Tag(b|z=3)", "kept x=1", "kept y=&", "kept z=3"}},
      {"an OnChange of the list hears every refill, empty ones too",
       "<a x=1><b><c><d y=2><e>",
       [](zan::TZanHtmlParser&, zan::TStringList* A, int Tag, Events& Seen) {
         // Set when the first fill is already done, so five tags give four changes, each noted
         // before its Tag line.
         if (Tag == 0)
           A->OnChange =
               zan::TNotifyEvent::From([&Seen](zan::TObject*) { Seen.push_back("change"); });
       },
       {"Tag(a|x=1)", "change", "Tag(b)", "change", "Tag(c)", "change", "Tag(d|y=2)", "change",
        "Tag(e)"}},
      {"an update group held open gathers the refills into one notification",
       "<a x=1><b><c>",
       [](zan::TZanHtmlParser&, zan::TStringList* A, int Tag, Events& Seen) {
         if (Tag == 0) {
           A->OnChange =
               zan::TNotifyEvent::From([&Seen](zan::TObject*) { Seen.push_back("change"); });
           // Stays open over the refills for b and c; the single change comes when the group is
           // closed.
           A->BeginUpdate();
         }
         // Closes the group opened at tag 0. The Tag line is noted before the row acts, so the
         // change follows Tag(c).
         if (Tag == 2) A->EndUpdate();
       },
       {"Tag(a|x=1)", "Tag(b)", "Tag(c)", "change"}},
      {"items a handler adds are gone at the next tag",
       "<a><b><c x=2><d>",
       [](zan::TZanHtmlParser&, zan::TStringList* A, int, Events&) { A->Add("own=1"); },
       {"Tag(a)", "Tag(b)", "Tag(c|x=2)", "Tag(d)"}},
      {"items a handler deletes or replaces come back at the next tag",
       "<a x=1 y=2><b x=1 y=2>",
       [](zan::TZanHtmlParser&, zan::TStringList* A, int, Events&) {
         // Put has to come before Delete: with item 0 gone the list would have one item and no
         // index 1.
         A->Put(1, "changed");
         A->Delete(0);
       },
       {"Tag(a|x=1|y=2)", "Tag(b|x=1|y=2)"}},
      {"a held text of the list keeps its bytes through the refills",
       "<a x=1 y=2><b><c z=3>",
       [Hold](zan::TZanHtmlParser&, zan::TStringList* A, int Tag, Events& Seen) {
         // Taken while the list holds x=1 and y=2, and read again after it was refilled twice,
         // once with nothing and once with z=3.
         if (Tag == 0) *Hold = A->HoldText();
         if (Tag == 2) Seen.push_back("held " + std::string(Hold->Text));
       },
       {"Tag(a|x=1|y=2)", "Tag(b)", "Tag(c|z=3)", "held x=1\r\ny=2\r\n"}},
      {"a change of Content in OnTag leaves the running scan's attributes",
       "<a x=1><b y=2>",
       [](zan::TZanHtmlParser& P, zan::TStringList*, int Tag, Events&) {
         if (Tag == 0) P.Content()->SetText("<z q=9>");
       },
       {"Tag(a|x=1)", "Tag(b|y=2)"}},
  };
  for (const TRow& Row : Rows) {
    // A new parser per row, so an OnChange or an open update group of one row does not reach the
    // next.
    zan::TZanHtmlParser P;
    P.Content()->SetText(Row.Doc);
    Events Seen;
    int Tag = 0;
    const TAct& Act = Row.Act;
    P.OnTag = zan::THtmlTagEvent::From([&](zan::TObject*, std::string Name, zan::TStringList* A) {
      // Noted before Act runs, so the expected lines show the list as the parser filled it and not
      // as the row changed it.
      Seen.push_back(zantest::TagLine(Name, A));
      // The increment hands the row the old value, so the first tag is 0.
      Act(P, A, Tag++, Seen);
    });
    P.Parse();
    EXPECT_EQ(Seen, Row.Expected) << Row.Name;
  }
}

} // namespace
