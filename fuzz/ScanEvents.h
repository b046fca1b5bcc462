#pragma once

// One comparable record per report of a scan, for the core scanner (with block positions and
// the names and values of attributes) and for the component (which reports neither), and the
// configuration a fuzz input chooses: the two switches, switches flipped by handlers during
// the parse, the handlers left unassigned, and the error at which OnError aborts.

#include "core/MarkupScanner.h"
#include "parser/ZanHtmlParser.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zanfuzz {

enum class TKind : char {
  Block = 'B',
  Tag = 'T',
  Text = 'X',
  Comment = 'C',
  Script = 'S',
  DTDTag = 'D',
  Error = 'E',
};

struct TEvent {
  TKind Kind;
  std::string Text;  // raw block, post-processed name or text, raw comment or script body
  std::int64_t Pos;  // block position or error position
  std::int32_t Code; // error number
  std::vector<std::string> Items;                // attribute items "name=value"
  std::vector<std::string> Names;                // attribute names (core only)
  std::vector<std::string> Values;               // attribute values (core only)
  bool Translate, Normalize;                     // the switches when the event fired (core only)
  zan::TSpan Span{};                             // where the event's raw source stands (core only)
  std::vector<zan::TSpan> NameSpans, ValueSpans; // the attributes' raw sources (core only)

  // Equal as far as the component can tell.
  [[nodiscard]] bool SameReport(const TEvent& O) const {
    const bool HasPos = Kind == TKind::Error || Kind == TKind::Block;
    return Kind == O.Kind && Text == O.Text && Code == O.Code && Items == O.Items &&
           (!HasPos || Pos == O.Pos);
  }
  [[nodiscard]] std::string Describe() const {
    std::string S(1, static_cast<char>(Kind));
    S += "(" + Text;
    for (const std::string& I : Items) S += "|" + I;
    if (Kind == TKind::Error) S += std::to_string(Code) + "@" + std::to_string(Pos);
    return S + ")";
  }
};

// Handler bits of TScanConfig::Unassigned, in the order of the component's event fields.
enum : unsigned {
  hBlock = 1u << 0,
  hError = 1u << 1,
  hTag = 1u << 2,
  hText = 1u << 3,
  hComment = 1u << 4,
  hScript = 1u << 5,
  hDTDTag = 1u << 6,
};

struct TScanConfig {
  bool Translate = true;
  bool Normalize = true;
  bool FlipTranslateOnTag = false;  // each OnTag handler flips Translate
  bool FlipNormalizeOnText = false; // each OnText handler flips Normalize
  unsigned Unassigned = 0;          // handler bits left unassigned
  int AbortAtOrdinal = 0;           // abort at the n-th reported error; 0: never
  int AbortOnCode = 0;              // abort at the first error of this number; 0: never

  [[nodiscard]] bool Has(unsigned Handler) const { return (Unassigned & Handler) == 0; }
  [[nodiscard]] bool MayAbort() const { return AbortAtOrdinal != 0 || AbortOnCode != 0; }

  // Takes the first three bytes of a fuzz input (missing ones read as 0):
  //   byte 0: bit 0 Translate off, bit 1 Normalize off, bit 2 flip Translate at each tag,
  //           bit 3 flip Normalize at each text
  //   byte 1: low nibble the error ordinal to abort at, high nibble the error number
  //   byte 2: the handlers left unassigned (bits as above)
  static TScanConfig Take(const std::uint8_t*& Data, std::size_t& Size) {
    std::uint8_t B[3] = {0, 0, 0};
    for (std::size_t I = 0; I < 3 && Size > 0; ++I, ++Data, --Size) B[I] = *Data;
    TScanConfig C;
    C.Translate = (B[0] & 1) == 0;
    C.Normalize = (B[0] & 2) == 0;
    C.FlipTranslateOnTag = (B[0] & 4) != 0;
    C.FlipNormalizeOnText = (B[0] & 8) != 0;
    C.AbortAtOrdinal = B[1] & 0x0F;
    C.AbortOnCode = (B[1] >> 4) & 0x07;
    C.Unassigned = B[2] & 0x7F;
    return C;
  }
};

// Whether every span of the core's events slices the scanned text back to the raw source of
// its piece: raw events (blocks, comments, script bodies) equal their slice, post-processed
// ones (names, values, texts, declarations) equal its post-processing under the switches the
// event saw. Spans rise and stay inside the text. An empty string when they do, else what
// failed.
inline std::string SpanFault(std::string_view Text, const std::vector<TEvent>& Events) {
  const auto Length = static_cast<std::int64_t>(Text.size());
  std::int64_t Last = 1;
  zan::TPostProcessor Post;
  std::string Out;
  auto Check = [&](const TEvent& E, zan::TSpan S, std::string_view Reported,
                   bool Raw) -> std::string {
    if (S.Pos < Last || S.End < S.Pos || S.End > Length + 1)
      return "span out of order or outside the text: " + E.Describe() + " at " +
             std::to_string(S.Pos) + ".." + std::to_string(S.End);
    Last = S.Pos;
    const std::string_view Slice =
        Text.substr(static_cast<std::size_t>(S.Pos - 1), static_cast<std::size_t>(S.Length()));
    const std::string_view Expected =
        Raw ? Slice : Post.Apply(Slice, E.Translate, E.Normalize, Out);
    if (Expected != Reported)
      return "span " + std::to_string(S.Pos) + ".." + std::to_string(S.End) +
             " is not the source of " + E.Describe();
    return {};
  };
  for (const TEvent& E : Events) {
    std::string Fault;
    switch (E.Kind) {
    case TKind::Block:
    case TKind::Comment:
    case TKind::Script: Fault = Check(E, E.Span, E.Text, true); break;
    case TKind::Text:
    case TKind::DTDTag: Fault = Check(E, E.Span, E.Text, false); break;
    case TKind::Tag:
      Fault = Check(E, E.Span, E.Text, false);
      for (std::size_t A = 0; Fault.empty() && A < E.Names.size(); ++A) {
        Fault = Check(E, E.NameSpans[A], E.Names[A], false);
        if (Fault.empty()) Fault = Check(E, E.ValueSpans[A], E.Values[A], false);
      }
      break;
    case TKind::Error:
      if (E.Pos < Last || E.Pos > Length + 1) Fault = "error out of order: " + E.Describe();
      Last = E.Pos;
      break;
    }
    if (!Fault.empty()) return Fault;
  }
  return {};
}

// Decides, error by error, whether OnError asks to stop.
struct TAbortRule {
  const TScanConfig& Config;
  int Reported = 0;
  bool Stopped = false;

  bool Decide(std::int32_t Code) {
    ++Reported;
    Stopped = Reported == Config.AbortAtOrdinal || Code == Config.AbortOnCode;
    return Stopped;
  }
};

// Records the reports of the core scanner under a configuration, block positions included.
struct TCoreRecorder : zan::TScanSink {
  const TScanConfig& Config;
  TAbortRule Abort;
  std::vector<TEvent> Events;
  std::vector<std::string> LastTags, LastTexts;
  bool ReportedAfterStop = false;

  explicit TCoreRecorder(const TScanConfig& AConfig) : Config(AConfig), Abort{AConfig} {
    Options.Translate = Config.Translate;
    Options.Normalize = Config.Normalize;
  }

  [[nodiscard]] bool WantsBlock() const { return Config.Has(hBlock); }
  [[nodiscard]] bool WantsTag() const { return Config.Has(hTag); }
  [[nodiscard]] bool WantsText() const { return Config.Has(hText); }
  [[nodiscard]] bool WantsComment() const { return Config.Has(hComment); }
  [[nodiscard]] bool WantsScript() const { return Config.Has(hScript); }
  [[nodiscard]] bool WantsDTDTag() const { return Config.Has(hDTDTag); }
  [[nodiscard]] bool WantsError() const { return Config.Has(hError); }

  void Add(TKind Kind, std::string_view Text, zan::TSpan Span, std::int64_t Pos = 0,
           std::int32_t Code = 0) {
    if (Abort.Stopped) ReportedAfterStop = true;
    Events.push_back(TEvent{Kind,
                            std::string(Text),
                            Pos,
                            Code,
                            {},
                            {},
                            {},
                            Options.Translate,
                            Options.Normalize,
                            Span,
                            {},
                            {}});
  }
  void OnBlock(std::string_view Raw, zan::TSpan Block) { Add(TKind::Block, Raw, Block, Block.Pos); }
  void OnTag(std::string_view Name, zan::TSpan NameSpan, const zan::TAttributeList& A) {
    Add(TKind::Tag, Name, NameSpan);
    for (std::size_t I = 0; I < A.Count(); ++I) {
      Events.back().Items.emplace_back(A.Item(I));
      Events.back().Names.emplace_back(A.Name(I));
      Events.back().Values.emplace_back(A.Value(I));
      Events.back().NameSpans.push_back(A.NameSpan(I));
      Events.back().ValueSpans.push_back(A.ValueSpan(I));
    }
    if (Config.FlipTranslateOnTag) Options.Translate = !Options.Translate;
  }
  void OnText(std::string_view Text, zan::TSpan Span) {
    Add(TKind::Text, Text, Span);
    if (Config.FlipNormalizeOnText) Options.Normalize = !Options.Normalize;
  }
  void OnComment(std::string_view Text, zan::TSpan Span) { Add(TKind::Comment, Text, Span); }
  void OnScript(std::string_view Body, zan::TSpan Span) { Add(TKind::Script, Body, Span); }
  void OnDTDTag(std::string_view Content, zan::TSpan Span) { Add(TKind::DTDTag, Content, Span); }
  void OnError(std::int32_t Code, std::int64_t Pos, bool& Stop) {
    Add(TKind::Error, {}, zan::TSpan{Pos, Pos}, Pos, Code);
    Stop = Abort.Decide(Code);
  }
  void LastTag(std::string_view Raw) { LastTags.emplace_back(Raw); }
  void LastText(std::string_view Text) { LastTexts.emplace_back(Text); }
};

// Assigns the component's handlers under a configuration and records what they receive, with
// the component's BlockPosition for each block.
struct TComponentRecorder {
  const TScanConfig& Config;
  TAbortRule Abort;
  std::vector<TEvent> Events;
  bool ReportedAfterStop = false;
  bool WrongSender = false;
  zan::TZanHtmlParser* Parser = nullptr;

  explicit TComponentRecorder(const TScanConfig& AConfig) : Config(AConfig), Abort{AConfig} {}

  void Add(zan::TObject* Sender, TKind Kind, std::string Text, std::int32_t Pos = 0,
           std::int32_t Code = 0) {
    if (Abort.Stopped) ReportedAfterStop = true;
    if (Sender != Parser) WrongSender = true;
    Events.push_back(
        TEvent{Kind, std::move(Text), Pos, Code, {}, {}, {}, false, false, {}, {}, {}});
  }
  void OnBlock(zan::TObject* S, std::string T) {
    Add(S, TKind::Block, std::move(T), Parser->BlockPosition());
  }
  void OnTag(zan::TObject* S, std::string Name, zan::TStringList* A) {
    Add(S, TKind::Tag, std::move(Name));
    for (int I = 0; I < A->Count(); ++I) Events.back().Items.emplace_back(A->Get(I));
    if (Config.FlipTranslateOnTag) Parser->SetTranslate(!Parser->Translate());
  }
  void OnText(zan::TObject* S, std::string T) {
    Add(S, TKind::Text, std::move(T));
    if (Config.FlipNormalizeOnText) Parser->SetNormalize(!Parser->Normalize());
  }
  void OnComment(zan::TObject* S, std::string T) { Add(S, TKind::Comment, std::move(T)); }
  void OnScript(zan::TObject* S, std::string T) { Add(S, TKind::Script, std::move(T)); }
  void OnDTDTag(zan::TObject* S, std::string T) { Add(S, TKind::DTDTag, std::move(T)); }
  void OnError(zan::TObject* S, std::int32_t Code, std::int32_t Pos, bool& Stop) {
    Add(S, TKind::Error, {}, Pos, Code);
    Stop = Abort.Decide(Code);
  }

  void Attach(zan::TZanHtmlParser& P) {
    Parser = &P;
    P.SetTranslate(Config.Translate);
    P.SetNormalize(Config.Normalize);
    using R = TComponentRecorder;
    if (Config.Has(hBlock)) P.OnBlock = zan::THtmlTokenEvent::Bind<&R::OnBlock>(this);
    if (Config.Has(hError)) P.OnError = zan::THtmlErrorEvent::Bind<&R::OnError>(this);
    if (Config.Has(hTag)) P.OnTag = zan::THtmlTagEvent::Bind<&R::OnTag>(this);
    if (Config.Has(hText)) P.OnText = zan::THtmlTokenEvent::Bind<&R::OnText>(this);
    if (Config.Has(hComment)) P.OnComment = zan::THtmlTokenEvent::Bind<&R::OnComment>(this);
    if (Config.Has(hScript)) P.OnScript = zan::THtmlTokenEvent::Bind<&R::OnScript>(this);
    if (Config.Has(hDTDTag)) P.OnDTDTag = zan::THtmlTokenEvent::Bind<&R::OnDTDTag>(this);
  }
};

} // namespace zanfuzz
