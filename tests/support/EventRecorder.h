#pragma once

// The tests' one recorder of the component's events: assigns all seven handlers and writes
// each event as one line, e.g. "Block(<p a=1>)", "Tag(p|a=1)", "Text(x)", "DTD(x)",
// "Error(4,3)"; a fault chosen by a test (a throw, a change of Content, a nested Parse) can run
// at the n-th event of one kind. The kinds are the core's (core/EventKinds.h).

#include "core/EventKinds.h"
#include "parser/ZanHtmlParser.h"

#include <functional>
#include <string>
#include <vector>

namespace zantest {

inline std::string TagLine(const std::string& Name, const zan::TStringList* Attributes) {
  std::string Line = "Tag(" + Name;
  for (int I = 0; I < Attributes->Count(); ++I) Line.append("|").append(Attributes->Get(I));
  return Line + ")";
}

// What a line of an event of kind K begins with, up to its '('.
inline std::string LineName(zan::TEventKind K) {
  static const char* const Names[zan::EventKindCount] = {"Block",  "Tag", "Text", "Comment",
                                                         "Script", "DTD", "Error"};
  return Names[K];
}

inline constexpr zan::TEventKind AllKinds[] = {zan::ekBlock,   zan::ekTag,    zan::ekText,
                                               zan::ekComment, zan::ekScript, zan::ekDTDTag,
                                               zan::ekError};

struct TEventRecorder {
  std::vector<std::string> Events;
  bool AbortOnError = false;
  // Runs at the FaultAt-th event of FaultKind (1-based), after the event is recorded.
  zan::TEventKind FaultKind = zan::ekBlock;
  int FaultAt = 0;
  std::function<void()> Fault;
  int Seen[zan::EventKindCount] = {};

  void Note(zan::TEventKind K, std::string Line) {
    Events.push_back(std::move(Line));
    if (++Seen[K] == FaultAt && K == FaultKind && Fault) Fault();
  }
  void NoteToken(zan::TEventKind K, const std::string& Token) {
    Note(K, LineName(K) + "(" + Token + ")");
  }
  void OnBlock(zan::TObject*, std::string Token) { NoteToken(zan::ekBlock, Token); }
  void OnTag(zan::TObject*, std::string Name, zan::TStringList* Attributes) {
    Note(zan::ekTag, TagLine(Name, Attributes));
  }
  void OnText(zan::TObject*, std::string Token) { NoteToken(zan::ekText, Token); }
  void OnComment(zan::TObject*, std::string Token) { NoteToken(zan::ekComment, Token); }
  void OnScript(zan::TObject*, std::string Token) { NoteToken(zan::ekScript, Token); }
  void OnDTDTag(zan::TObject*, std::string Token) { NoteToken(zan::ekDTDTag, Token); }
  void OnError(zan::TObject*, std::int32_t Error, std::int32_t Pos, bool& Abort) {
    Note(zan::ekError, "Error(" + std::to_string(Error) + "," + std::to_string(Pos) + ")");
    Abort = AbortOnError;
  }

  void AttachAll(zan::TZanHtmlParser& P) {
    P.OnBlock = zan::THtmlTokenEvent::Bind<&TEventRecorder::OnBlock>(this);
    P.OnTag = zan::THtmlTagEvent::Bind<&TEventRecorder::OnTag>(this);
    P.OnText = zan::THtmlTokenEvent::Bind<&TEventRecorder::OnText>(this);
    P.OnComment = zan::THtmlTokenEvent::Bind<&TEventRecorder::OnComment>(this);
    P.OnScript = zan::THtmlTokenEvent::Bind<&TEventRecorder::OnScript>(this);
    P.OnDTDTag = zan::THtmlTokenEvent::Bind<&TEventRecorder::OnDTDTag>(this);
    P.OnError = zan::THtmlErrorEvent::Bind<&TEventRecorder::OnError>(this);
  }
};

inline void SetLines(zan::TZanHtmlParser& P, const std::vector<std::string>& Lines) {
  zan::TStringList L;
  for (const std::string& Line : Lines) L.Add(Line);
  P.SetContent(&L);
}

// The events of one parse of Lines with every handler assigned.
inline std::vector<std::string> EventsOf(const std::vector<std::string>& Lines,
                                         bool AbortOnError = false) {
  zan::TZanHtmlParser P;
  SetLines(P, Lines);
  TEventRecorder R;
  R.AbortOnError = AbortOnError;
  R.AttachAll(P);
  P.Parse();
  return R.Events;
}

// The events of a clean parse of Text.
inline std::vector<std::string> CleanEvents(const std::string& Text) {
  zan::TZanHtmlParser P;
  P.Content()->SetText(Text);
  TEventRecorder R;
  R.AttachAll(P);
  P.Parse();
  return R.Events;
}

} // namespace zantest
