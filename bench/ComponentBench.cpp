// The component TZanHtmlParser with all seven handlers assigned, each adding up the lengths
// of what it gets. Each page has its own component, filled once before the timing starts.
//
// The component takes the text of its lines on the first Parse and keeps it until Content
// changes. "component" times Parse on the kept text (taken once, untimed);
// "component_with_join" drops the kept text before every Parse, so taking it is timed too:
// for lines kept as their joined text (set from a text, as here) a search for a NUL over
// their block, else a join.
// "component_from_text" is the path an application takes: a fresh component per page, its
// handlers bound, Content filled from the page's text and parsed, all of it timed.
// "set_text" times the split alone that it begins with: SetText of each page into a fresh list.

#include "Corpus.h"

#include "parser/ZanHtmlParser.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

struct TTouchingHandlers {
  std::uint64_t Sum = 0;

  void Block(zan::TObject* /*Sender*/, std::string Token) { Sum += Token.size(); }
  void Error(zan::TObject* /*Sender*/, std::int32_t Error, std::int32_t Pos, bool& /*Abort*/) {
    Sum += static_cast<std::uint64_t>(Error) + static_cast<std::uint64_t>(Pos);
  }
  void Tag(zan::TObject* /*Sender*/, std::string Name, zan::TStringList* Attributes) {
    Sum += Name.size();
    const int Count = Attributes ? Attributes->Count() : 0;
    for (int I = 0; I < Count; ++I) Sum += (*Attributes)[I].size();
  }
  void Text(zan::TObject* /*Sender*/, std::string Token) { Sum += Token.size(); }
  void Comment(zan::TObject* /*Sender*/, std::string Token) { Sum += Token.size(); }
  void Script(zan::TObject* /*Sender*/, std::string Token) { Sum += Token.size(); }
  void DTDTag(zan::TObject* /*Sender*/, std::string Token) { Sum += Token.size(); }
};

void BindHandlers(zan::TZanHtmlParser& P, TTouchingHandlers& H) {
  P.OnBlock = zan::THtmlTokenEvent::Bind<&TTouchingHandlers::Block>(&H);
  P.OnError = zan::THtmlErrorEvent::Bind<&TTouchingHandlers::Error>(&H);
  P.OnTag = zan::THtmlTagEvent::Bind<&TTouchingHandlers::Tag>(&H);
  P.OnText = zan::THtmlTokenEvent::Bind<&TTouchingHandlers::Text>(&H);
  P.OnComment = zan::THtmlTokenEvent::Bind<&TTouchingHandlers::Comment>(&H);
  P.OnScript = zan::THtmlTokenEvent::Bind<&TTouchingHandlers::Script>(&H);
  P.OnDTDTag = zan::THtmlTokenEvent::Bind<&TTouchingHandlers::DTDTag>(&H);
}

// One component per page, all handlers bound to one handler object.
class TComponentSet {
public:
  TComponentSet(TTouchingHandlers& H, bool Switches) {
    for (const std::string& Page : zanbench::Corpus().Pages) {
      auto P = std::make_unique<zan::TZanHtmlParser>();
      P->SetTranslate(Switches);
      P->SetNormalize(Switches);
      BindHandlers(*P, H);
      P->Content()->SetText(Page);
      P->Parse(); // joins and keeps the text, untimed
      FParsers.push_back(std::move(P));
    }
  }
  // The component of a page of the corpus (Page is an element of Corpus().Pages).
  [[nodiscard]] zan::TZanHtmlParser& For(const std::string& Page) const {
    return *FParsers[static_cast<std::size_t>(&Page - zanbench::Corpus().Pages.data())];
  }

private:
  std::vector<std::unique_ptr<zan::TZanHtmlParser>> FParsers;
};

template <bool WithJoin> void RunComponent(benchmark::State& State, bool Switches) {
  TTouchingHandlers H;
  const TComponentSet Set(H, Switches);
  zanbench::TimeCorpus(State, [&](const std::string& Page) {
    zan::TZanHtmlParser& P = Set.For(Page);
    if constexpr (WithJoin) P.ContentChanged(P.Content());
    H.Sum = 0;
    P.Parse();
    return H.Sum;
  });
}

void BM_Component(benchmark::State& State) {
  RunComponent<false>(State, true);
}
void BM_ComponentSwitchesOff(benchmark::State& State) {
  RunComponent<false>(State, false);
}
void BM_ComponentWithJoin(benchmark::State& State) {
  RunComponent<true>(State, true);
}

void BM_ComponentFromText(benchmark::State& State) {
  TTouchingHandlers H;
  zanbench::TimeCorpus(State, [&](const std::string& Page) {
    zan::TZanHtmlParser P;
    BindHandlers(P, H);
    H.Sum = 0;
    P.Content()->SetText(Page);
    P.Parse();
    return H.Sum;
  });
}

// The split alone that component_from_text pays before it parses: a fresh list per page.
void BM_SetText(benchmark::State& State) {
  zanbench::TimeCorpus(State, [&](const std::string& Page) {
    zan::TStringList L;
    L.SetText(Page);
    return static_cast<std::uint64_t>(L.Count());
  });
}

} // namespace

ZAN_BENCH_ENTRY(BM_SetText, "zan/set_text");
ZAN_BENCH_ENTRY(BM_ComponentFromText, "zan/component_from_text");
ZAN_BENCH_ENTRY(BM_Component, "zan/component");
ZAN_BENCH_ENTRY(BM_ComponentSwitchesOff, "zan/component_switches_off");
ZAN_BENCH_ENTRY(BM_ComponentWithJoin, "zan/component_with_join");
