// Handlers that misbehave: throwing at each event of each kind, changing or clearing Content,
// parsing again 200 levels deep, changing the switches or the handlers themselves. After
// each, the component is still usable; leaks show under AddressSanitizer.

#include "EventRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using zan::TEventKind;
using TRecorder = zantest::TEventRecorder;
using Events = std::vector<std::string>;

// Two or more events of every kind, errors 4 and 5 among them.
const std::string Document = "<!DOCTYPE html>\r\n<p a=1 b='x y'>one &amp; two</p>\r\n"
                             "<!-- c1 --><script>s1</script><!-- c2 --><a<b> x>y\r\n"
                             "<script><!-- s2 --></script><!d2>three</p>\r\n";

struct THandlerFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

int Occurrences(const Events& E, TEventKind K) {
  const std::string Prefix = zantest::LineName(K) + "(";
  return static_cast<int>(std::count_if(
      E.begin(), E.end(), [&](const std::string& L) { return L.starts_with(Prefix); }));
}

// The clean events up to and including the N-th of kind K.
Events PrefixThrough(const Events& E, TEventKind K, int N) {
  const std::string Prefix = zantest::LineName(K) + "(";
  Events Out;
  int Seen = 0;
  for (const std::string& L : E) {
    Out.push_back(L);
    if (L.starts_with(Prefix) && ++Seen == N) break;
  }
  return Out;
}

TEST(HandlerFaults, DocumentHasEveryKindTwice) {
  const Events Clean = zantest::CleanEvents(Document);
  for (TEventKind K : zantest::AllKinds)
    EXPECT_GE(Occurrences(Clean, K), 2) << zantest::LineName(K);
}

TEST(HandlerFaults, ThrowAtEveryEventEndsTheParseThereAndLeavesTheComponentUsable) {
  const Events Clean = zantest::CleanEvents(Document);
  zan::TZanHtmlParser P;
  P.Content()->SetText(Document);
  for (TEventKind K : zantest::AllKinds) {
    for (int N = 1; N <= Occurrences(Clean, K); ++N) {
      TRecorder R;
      R.AttachAll(P);
      R.FaultKind = K;
      R.FaultAt = N;
      R.Fault = [] { throw THandlerFault("fault"); };
      EXPECT_THROW(P.Parse(), THandlerFault);
      EXPECT_EQ(R.Events, PrefixThrough(Clean, K, N)) << zantest::LineName(K) << " #" << N;
      // The same component parses cleanly straight afterwards.
      TRecorder Again;
      Again.AttachAll(P);
      P.Parse();
      EXPECT_EQ(Again.Events, Clean);
    }
  }
}

TEST(HandlerFaults, AnExceptionOfAnyTypePassesThrough) {
  zan::TZanHtmlParser P;
  P.Content()->SetText(Document);
  TRecorder R;
  R.AttachAll(P);
  R.FaultKind = zan::ekTag;
  R.FaultAt = 1;
  R.Fault = [] { throw 42; };
  EXPECT_THROW(P.Parse(), int);
}

// What a handler does to Content during a parse: the running parse finishes over the text it
// began with, and the next parse reads the new one.
TEST(HandlerFaults, ContentChangedAtEachKindOfEvent) {
  const std::string NewText = "<b>new</b>";
  struct TChange {
    const char* Name;
    std::string After; // the text the next parse reads
    void (*Apply)(zan::TZanHtmlParser&);
  } const Changes[] = {
      {"clear", "", [](zan::TZanHtmlParser& P) { P.Content()->Clear(); }},
      {"set text", "<b>new</b>",
       [](zan::TZanHtmlParser& P) { P.Content()->SetText("<b>new</b>"); }},
      {"assign", "<b>new</b>",
       [](zan::TZanHtmlParser& P) {
         zan::TStringList L;
         L.Add("<b>new</b>");
         P.SetContent(&L);
       }},
      {"append", Document + "<b>new</b>",
       [](zan::TZanHtmlParser& P) { P.Content()->Add("<b>new</b>"); }},
      {"delete first line", Document.substr(Document.find('\n') + 1),
       [](zan::TZanHtmlParser& P) { P.Content()->Delete(0); }},
  };
  const Events Clean = zantest::CleanEvents(Document);
  for (const TChange& C : Changes) {
    for (TEventKind K : zantest::AllKinds) {
      zan::TZanHtmlParser P;
      P.Content()->SetText(Document);
      TRecorder R;
      R.AttachAll(P);
      R.FaultKind = K;
      R.FaultAt = 1;
      R.Fault = [&] { C.Apply(P); };
      P.Parse();
      EXPECT_EQ(R.Events, Clean) << C.Name << " at " << zantest::LineName(K);
      TRecorder Next;
      Next.AttachAll(P);
      P.Parse();
      EXPECT_EQ(Next.Events, zantest::CleanEvents(C.After))
          << C.Name << " at " << zantest::LineName(K);
    }
  }
}

TEST(HandlerFaults, ContentClearedThenParsedAgainFromInside) {
  zan::TZanHtmlParser P;
  P.Content()->SetText(Document);
  TRecorder R;
  R.AttachAll(P);
  R.FaultKind = zan::ekText;
  R.FaultAt = 1;
  int InnerEvents = -1;
  R.Fault = [&] {
    P.Content()->Clear();
    const std::size_t Before = R.Events.size();
    P.Parse(); // over the empty text: nothing
    InnerEvents = static_cast<int>(R.Events.size() - Before);
  };
  P.Parse();
  EXPECT_EQ(InnerEvents, 0);
  EXPECT_EQ(R.Events, zantest::CleanEvents(Document));
}

// Each parse starts a nested one from its first tag, 200 levels deep; every level then runs
// to its end over the same text.
TEST(HandlerFaults, NestedParse200Deep) {
  constexpr int MaxDepth = 200;
  zan::TZanHtmlParser P;
  P.Content()->SetText("<a x=1>t<b>");
  int Depth = 0, Deepest = 0, Tags = 0, Completed = 0;
  P.OnTag = zan::THtmlTagEvent::From([&](zan::TObject*, std::string Name, zan::TStringList* A) {
    ++Tags;
    if (Name == "a") {
      EXPECT_EQ(A->Count(), 1);
      if (Depth < MaxDepth) {
        ++Depth;
        Deepest = std::max(Deepest, Depth);
        P.Parse();
        ++Completed;
        --Depth;
        // The outer parse's attribute list is still its own.
        EXPECT_EQ(A->Count(), 1);
        EXPECT_EQ(A->Get(0), "x=1");
      }
    }
  });
  P.Parse();
  EXPECT_EQ(Deepest, MaxDepth);
  EXPECT_EQ(Completed, MaxDepth);
  EXPECT_EQ(Tags, 2 * (MaxDepth + 1));
}

TEST(HandlerFaults, ThrowFromTheDeepestNestedParseUnwindsEveryLevel) {
  constexpr int MaxDepth = 200;
  zan::TZanHtmlParser P;
  P.Content()->SetText("<a>");
  int Depth = 0;
  P.OnTag = zan::THtmlTagEvent::From([&](zan::TObject*, std::string, zan::TStringList*) {
    if (Depth == MaxDepth) throw THandlerFault("deep");
    ++Depth;
    P.Parse();
  });
  EXPECT_THROW(P.Parse(), THandlerFault);
  EXPECT_EQ(Depth, MaxDepth);
  P.OnTag.Clear();
  TRecorder R;
  R.AttachAll(P);
  P.Parse();
  EXPECT_EQ(R.Events, (Events{"Block(<a>)", "Tag(a)"}));
}

// Switches changed by a handler apply from the next token on.
TEST(HandlerFaults, SwitchesChangedMidParse) {
  zan::TZanHtmlParser P;
  P.Content()->SetText("<p a='&amp;  x'>&amp;  y</p><p a='&amp;  x'>&amp;  y</p>");
  Events Seen;
  P.OnTag = zan::THtmlTagEvent::From([&](zan::TObject*, std::string N, zan::TStringList* A) {
    Seen.push_back(N + (A->Count() ? "|" + std::string(A->Get(0)) : ""));
    if (N == "/p") {
      P.SetTranslate(false);
      P.SetTextNormalize(false);
    }
  });
  P.OnText = zan::THtmlTokenEvent::From([&](zan::TObject*, std::string T) { Seen.push_back(T); });
  P.Parse();
  EXPECT_EQ(Seen, (Events{"p|a=& x", "& y", "/p", "p|a=&amp;  x", "&amp;  y", "/p"}));
}

// Handlers that assign or unassign other handlers during the parse.
TEST(HandlerFaults, HandlersChangedMidParse) {
  zan::TZanHtmlParser P;
  P.Content()->SetText("<a>x<b>y<c>z");
  Events Seen;
  P.OnTag = zan::THtmlTagEvent::From([&](zan::TObject*, std::string N, zan::TStringList*) {
    Seen.push_back(N);
    if (N == "a") // from now on texts are reported too
      P.OnText =
          zan::THtmlTokenEvent::From([&](zan::TObject*, std::string T) { Seen.push_back(T); });
    if (N == "b") P.OnText.Clear();
  });
  P.Parse();
  EXPECT_EQ(Seen, (Events{"a", "x", "b", "c"}));
}

// A handler may change the lent attribute list; the scan does not depend on it.
TEST(HandlerFaults, AttributeListChangedByAHandler) {
  zan::TZanHtmlParser P;
  P.Content()->SetText("<a x=1 y=2><b z=3>");
  Events Seen;
  P.OnTag = zan::THtmlTagEvent::From([&](zan::TObject*, std::string N, zan::TStringList* A) {
    for (int I = 0; I < A->Count(); ++I) N.append("|").append(A->Get(I));
    Seen.push_back(N);
    A->Clear();
    for (int I = 0; I < 1000; ++I) A->Add("junk");
  });
  P.Parse();
  EXPECT_EQ(Seen, (Events{"a|x=1|y=2", "b|z=3"}));
}

} // namespace
