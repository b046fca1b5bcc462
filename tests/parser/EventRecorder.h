/*
 * Turns a parse into a list of strings that a test can compare in one step. SetLines fills the
 * component, AttachAll binds a recorder's methods to its events, and Parse then appends to Events
 * in firing order; EventsOf runs this whole path on a fresh component. The bound handlers point at
 * the recorder, so it has to outlive every parse that may call them.
 */
#pragma once

// Test fixture: assigns all seven handlers of a component and writes each event as one line,
// e.g. "Block(<p a=1>)", "Tag(p|a=1)", "Text(x)", "Error(4,3)".

#include "parser/ZanHtmlParser.h"

#include <string>
#include <vector>

namespace zantest {

// The attributes follow the name in list order, each after a bar; with none, the result is just
// Tag(p). The list must not be null.
inline std::string TagLine(const std::string& Name, const zan::TStringList* Attributes) {
  std::string Line = "Tag(" + Name;
  for (int I = 0; I < Attributes->Count(); ++I) Line.append("|").append(Attributes->Get(I));
  return Line + ")";
}

struct TEventRecorder {
  std::vector<std::string> Events;
  bool AbortOnError = false;

  void OnBlock(zan::TObject*, std::string Token) { Events.push_back("Block(" + Token + ")"); }
  void OnTag(zan::TObject*, std::string Name, zan::TStringList* Attributes) {
    Events.push_back(TagLine(Name, Attributes));
  }
  void OnText(zan::TObject*, std::string Token) { Events.push_back("Text(" + Token + ")"); }
  void OnComment(zan::TObject*, std::string Token) { Events.push_back("Comment(" + Token + ")"); }
  void OnScript(zan::TObject*, std::string Token) { Events.push_back("Script(" + Token + ")"); }
  void OnDTDTag(zan::TObject*, std::string Token) { Events.push_back("DTD(" + Token + ")"); }
  void OnError(zan::TObject*, std::int32_t Error, std::int32_t Pos, bool& Abort) {
    Events.push_back("Error(" + std::to_string(Error) + "," + std::to_string(Pos) + ")");
    // Written on every error, so the flag decides alone and the value passed in is ignored.
    Abort = AbortOnError;
  }

  // Replaces whatever was assigned before. A test that wants a handler of its own sets it after
  // this call.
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

// SetContent copies the lines, so the local list may go at the end.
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

} // namespace zantest
