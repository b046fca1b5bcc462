#pragma once

// A recorder for the reliability tests: every handler writes one line per event, and a fault
// chosen by the test (a throw, a change of Content, a nested Parse) is run at the n-th event
// of one kind.

#include "parser/ZanHtmlParser.h"

#include <functional>
#include <string>
#include <vector>

namespace zanrel {

enum class TEventKind { Block, Tag, Text, Comment, Script, DTDTag, Error };

inline const char* KindName(TEventKind K) {
  switch (K) {
  case TEventKind::Block: return "Block";
  case TEventKind::Tag: return "Tag";
  case TEventKind::Text: return "Text";
  case TEventKind::Comment: return "Comment";
  case TEventKind::Script: return "Script";
  case TEventKind::DTDTag: return "DTDTag";
  case TEventKind::Error: return "Error";
  }
  return "?";
}

inline constexpr TEventKind AllKinds[] = {
    TEventKind::Block,  TEventKind::Tag,    TEventKind::Text, TEventKind::Comment,
    TEventKind::Script, TEventKind::DTDTag, TEventKind::Error};

struct TRecorder {
  std::vector<std::string> Events;
  // Runs at the FaultAt-th event of FaultKind (1-based), after the event is recorded.
  TEventKind FaultKind = TEventKind::Block;
  int FaultAt = 0;
  std::function<void()> Fault;
  int Seen[7] = {};

  void Note(TEventKind K, std::string Line) {
    Events.push_back(std::string(KindName(K)) + "(" + Line + ")");
    if (++Seen[static_cast<int>(K)] == FaultAt && K == FaultKind && Fault) Fault();
  }
  void OnBlock(zan::TObject*, std::string T) { Note(TEventKind::Block, T); }
  void OnTag(zan::TObject*, std::string N, zan::TStringList* A) {
    for (int I = 0; I < A->Count(); ++I) N.append("|").append(A->Get(I));
    Note(TEventKind::Tag, N);
  }
  void OnText(zan::TObject*, std::string T) { Note(TEventKind::Text, T); }
  void OnComment(zan::TObject*, std::string T) { Note(TEventKind::Comment, T); }
  void OnScript(zan::TObject*, std::string T) { Note(TEventKind::Script, T); }
  void OnDTDTag(zan::TObject*, std::string T) { Note(TEventKind::DTDTag, T); }
  void OnError(zan::TObject*, std::int32_t E, std::int32_t P, bool&) {
    Note(TEventKind::Error, std::to_string(E) + "," + std::to_string(P));
  }

  void Attach(zan::TZanHtmlParser& P) {
    P.OnBlock = zan::THtmlTokenEvent::Bind<&TRecorder::OnBlock>(this);
    P.OnTag = zan::THtmlTagEvent::Bind<&TRecorder::OnTag>(this);
    P.OnText = zan::THtmlTokenEvent::Bind<&TRecorder::OnText>(this);
    P.OnComment = zan::THtmlTokenEvent::Bind<&TRecorder::OnComment>(this);
    P.OnScript = zan::THtmlTokenEvent::Bind<&TRecorder::OnScript>(this);
    P.OnDTDTag = zan::THtmlTokenEvent::Bind<&TRecorder::OnDTDTag>(this);
    P.OnError = zan::THtmlErrorEvent::Bind<&TRecorder::OnError>(this);
  }
};

// The events of a clean parse of Text.
inline std::vector<std::string> CleanEvents(const std::string& Text) {
  zan::TZanHtmlParser P;
  P.Content()->SetText(Text);
  TRecorder R;
  R.Attach(P);
  P.Parse();
  return R.Events;
}

} // namespace zanrel
