#include "ZanHtmlParser.h"

#include "../core/CharRefs.h"
#include "../core/MarkupScanner.h"
#include "../core/Normalize.h"
#include "EntityNames.h"

#include <cstdint>
#include <cstring>

namespace zan::inline ZAN_RT_NS {

// Adapts the core scanner's reports to the component's events: each event fires only when
// its handler is assigned, with Sender = the component; each string is built once, as the
// handler's own parameter, from the view the scanner reports.
class TComponentScanSink : public TScanSink {
public:
  TComponentScanSink(TZanHtmlParser& AParser, TStringList& AAttributes,
                     std::string_view AText) noexcept
      : FParser(AParser), FAttributes(AAttributes), FTextBegin(AText.data()),
        FTextEnd(AText.data() + AText.size()),
        FWideReadSpan(AText.size() >= ItemSlack ? AText.size() - ItemSlack + 1 : 0) {
    FPostProcessor.NamedReferences = QzRegNamedReferences();
  }

  [[nodiscard]] bool WantsBlock() const noexcept { return FParser.OnBlock.Assigned(); }
  [[nodiscard]] bool WantsTag() const noexcept { return FParser.OnTag.Assigned(); }
  [[nodiscard]] bool WantsText() const noexcept { return FParser.OnText.Assigned(); }
  [[nodiscard]] bool WantsComment() const noexcept { return FParser.OnComment.Assigned(); }
  [[nodiscard]] bool WantsScript() const noexcept { return FParser.OnScript.Assigned(); }
  [[nodiscard]] bool WantsDTDTag() const noexcept { return FParser.OnDTDTag.Assigned(); }
  [[nodiscard]] bool WantsError() const noexcept { return FParser.OnError.Assigned(); }

  // Positions of a whole-text scan fit 32 bits: the text is at most MaxDocumentLength bytes.
  void BlockAt(TSpan Block) noexcept {
    FParser.FBlockPosition = static_cast<std::int32_t>(Block.Pos);
  }
  void OnBlock(std::string_view Raw, TSpan) { FParser.OnBlock(&FParser, InTextArg(Raw)); }
  void OnTag(std::string_view Name, TSpan, const TAttributeList& Attributes) {
    // The list keeps its block from tag to tag, so the items usually fit the room the last
    // tags left and cost no allocation. Most tags have no attribute (every end tag). When
    // nobody would be told of the change (no OnChange, no open update group), refilling the
    // list with nothing leaves an empty list as it is and empties another one, which Clear
    // does without the refill's set-up.
    if (!Attributes.Empty() || FAttributes.OnChange.Assigned() || FAttributes.UpdateCount() != 0)
      Refill(Attributes);
    else if (FAttributes.Lines().Count() != 0)
      ClearAttributes();
    FParser.OnTag(&FParser, Arg(Name), &FAttributes);
  }
  // Inlined into the scan (see ScanForComponent); the empty refills go to ClearAttributes.
  void Refill(const TAttributeList& Attributes) {
    FAttributes.RefillLines<ItemSlack>(Attributes.Count(), [this, &Attributes](std::size_t I) {
      return TItemLine{Attributes.Name(I), Attributes.Value(I), FTextBegin, FWideReadSpan};
    });
  }
  // Mostly the tag after one with attributes. The list's own Clear, not an override's: the
  // list is the scan's TStringList.
  [[gnu::noinline]] void ClearAttributes() { FAttributes.TStringList::Clear(); }
  void OnText(std::string_view Text, TSpan) { FParser.OnText(&FParser, Arg(Text)); }
  void OnComment(std::string_view Text, TSpan) { FParser.OnComment(&FParser, InTextArg(Text)); }
  void OnScript(std::string_view Body, TSpan) { FParser.OnScript(&FParser, InTextArg(Body)); }
  void OnDTDTag(std::string_view Content, TSpan) { FParser.OnDTDTag(&FParser, Arg(Content)); }
  void OnError(std::int32_t Error, std::int64_t Pos, bool& Abort) {
    FParser.OnError(&FParser, Error, static_cast<std::int32_t>(Pos), Abort);
  }
  void LastTag(std::string_view Raw) noexcept {
    // Raw lies in the text the running parse holds, which outlives the pending view: the view
    // is flushed when it is read and when the parse ends.
    FParser.FPendingLastTag = Raw.data() != nullptr ? Raw : std::string_view("", 0);
  }
  void LastText(std::string_view Text) {
    if (InText(Text)) {
      FParser.FPendingLastText = Text.data() != nullptr ? Text : std::string_view("", 0);
    } else {
      FParser.FPendingLastText = {};
      FParser.FLastText.assign(Text);
    }
  }

  // The switches are read at each call: a handler that changes one affects the next token.
  // Most tokens have nothing to decode or collapse, whatever the switches say: those return
  // before the switches are loaded from the component.
  std::string_view PosProcess(std::string_view Token, const TTokenTraits& Traits,
                              std::string& Out) {
    if (!Traits.HasAmpersand && Traits.Normalized) [[likely]]
      return Token;
    return FPostProcessor.Apply(Token, Traits, FParser.FTranslate, FParser.FNormalize, Out);
  }

private:
  // Most names and values are short and lie in the scanned text, which may be read past them:
  // such a piece is copied as one block of ItemSlack bytes, without the branches on its
  // length, the bytes after it overwritten by what follows in the list.
  static constexpr std::size_t ItemSlack = 32;
  // An attribute item "name=value" on its way into the list.
  struct TItemLine {
    std::string_view Name, Value;
    const char* TextBegin;
    std::size_t WideReadSpan;
    [[nodiscard]] std::size_t Size() const noexcept { return Name.size() + 1 + Value.size(); }
    void WriteTo(char* To) const noexcept {
      Copy(To, Name);
      To[Name.size()] = '=';
      Copy(To + Name.size() + 1, Value);
    }
    void Copy(char* To, std::string_view Piece) const noexcept {
      // One comparison: a piece before the text wraps round to a large offset.
      const auto Offset = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(Piece.data()) -
                                                   reinterpret_cast<std::uintptr_t>(TextBegin));
      if (Piece.size() <= ItemSlack && Offset < WideReadSpan)
        std::memcpy(To, Piece.data(), ItemSlack);
      else
        CopyBytes(To, Piece); // long, near the text's end, or post-processed (in a buffer)
    }
  };

  // A string of the scanned text may be read on to the text's end; a post-processed one,
  // in a scratch buffer, is copied as it is.
  [[nodiscard]] TTextArg Arg(std::string_view S) const noexcept {
    return {S, InText(S) ? FTextEnd : nullptr};
  }
  // The raw strings (blocks, comments, script bodies) always lie in the text.
  [[nodiscard]] TTextArg InTextArg(std::string_view S) const noexcept { return {S, FTextEnd}; }
  [[nodiscard]] bool InText(std::string_view S) const noexcept {
    const auto At = reinterpret_cast<std::uintptr_t>(S.data());
    return At >= reinterpret_cast<std::uintptr_t>(FTextBegin) &&
           At < reinterpret_cast<std::uintptr_t>(FTextEnd);
  }

  TZanHtmlParser& FParser;
  TStringList& FAttributes;
  const char* FTextBegin;
  const char* FTextEnd;
  // The offsets in the text from which ItemSlack bytes may be read: those below it.
  std::size_t FWideReadSpan;
};

TZanHtmlParser::TZanHtmlParser(TComponent* AOwner) : TComponent(AOwner) {
  EnsureQzRegStarted();
  FLines = new TStringList();
  FLines->OnChange = TNotifyEvent::Bind<&TZanHtmlParser::ContentChanged>(this);
  FTranslate = true;
  FNormalize = true;
}

TZanHtmlParser::~TZanHtmlParser() {
  // Freeing the list raises no change notification.
  delete FLines;
  FLines = nullptr;
}

void TZanHtmlParser::SetContent(const TStrings* Value) {
  FLines->Assign(Value);
}

void TZanHtmlParser::ContentChanged(TObject* /*Sender*/) {
  FSource = {};
  FSourceKeep.reset();
}

void TZanHtmlParser::CacheSource() {
  if (FSource.empty()) {
    FSourceKeep.reset();
    TStringList::TTextHold Hold = FLines->HoldText();
    if (Hold.Keep) {
      // The lines' block is the joined text: only the cut at the first NUL is left to do.
      std::string_view Text = Hold.Text;
      if (const void* Nul = Text.empty() ? nullptr : std::memchr(Text.data(), '\0', Text.size()))
        Text =
            Text.substr(0, static_cast<std::size_t>(static_cast<const char*>(Nul) - Text.data()));
      if (Text.size() > MaxDocumentLength) ThrowTooLarge();
      FSourceKeep = std::move(Hold.Keep);
      FSource = Text;
    } else {
      auto Joined = std::make_shared<const std::string>(JoinedText());
      FSource = *Joined;
      FSourceKeep = std::move(Joined);
    }
  }
  FSourceLength = static_cast<std::int32_t>(FSource.size());
}

void TZanHtmlParser::ThrowTooLarge() const {
  throw EDocumentTooLarge("document of " + std::to_string(FLines->TextLength()) +
                          " bytes: the scanner takes at most " + std::to_string(MaxDocumentLength) +
                          " bytes");
}

std::string TZanHtmlParser::JoinedText() const {
  // The length is known before the text is built, so a text too long for 32-bit positions
  // is refused without being built.
  std::string Text;
  if (FLines->TextLength() <= MaxDocumentLength) {
    // One pass over the list's block, then the cut at the first NUL.
    FLines->AppendText(Text);
    if (const void* Nul = std::memchr(Text.data(), '\0', Text.size()))
      Text.resize(static_cast<std::size_t>(static_cast<const char*>(Nul) - Text.data()));
    return Text;
  }
  // Too long as a whole, but a NUL may end the text within the bound.
  std::size_t Length = 0;
  const int Count = FLines->Count();
  for (int I = 0; I < Count; ++I) {
    const std::string_view Line = FLines->Get(I);
    if (const void* Nul = std::memchr(Line.data(), '\0', Line.size())) {
      Length += static_cast<std::size_t>(static_cast<const char*>(Nul) - Line.data());
      break;
    }
    Length += Line.size() + 2;
    if (Length > MaxDocumentLength) break;
  }
  if (Length > MaxDocumentLength) ThrowTooLarge();
  Text.reserve(Length);
  for (int I = 0; I < Count && Text.size() < Length; ++I) {
    Text.append(FLines->Get(I));
    Text.append("\r\n");
  }
  Text.resize(Length);
  return Text;
}

namespace {

// The scan with the component's sink as one function: the sink's events make the scanner's
// tag and text steps too large for the compiler to inline them by itself, and as calls of
// their own they would pay for the calls and the scanner's state reloaded around them, at
// every tag and every text run. The handlers stay calls through their pointers.
// Each stamp of the core gets its own: a function compiled for one processor cannot take in
// the other's.
#if ZAN_CORE_HAS_AVX2
[[gnu::flatten]] ZAN_TEXT_AVX2 void ScanForComponentAvx2(std::string_view Text,
                                                         TComponentScanSink& Sink) {
  avx2::TMarkupScanner<TComponentScanSink, avx2::TFastSearch>(Text, Sink).Run();
}
#endif
[[gnu::flatten]] void ScanForComponent(std::string_view Text, TComponentScanSink& Sink) {
#if ZAN_CORE_HAS_AVX2
  if (ScanOnAvx2()) return ScanForComponentAvx2(Text, Sink);
#endif
  TMarkupScanner<TComponentScanSink, TFastSearch>(Text, Sink).Run();
}

} // namespace

void TZanHtmlParser::Parse() {
  CacheSource();
  // This parse keeps its own reference: a handler that changes Content drops the
  // component's cache, and the running scan finishes over the text it began with.
  const std::shared_ptr<const void> Keep = FSourceKeep;
  const std::string_view Text = FSource;
  TStringList Attributes;
  Attributes.SetCapacity(200);
  TComponentScanSink Sink(*this, Attributes, Text);
  try {
    ScanForComponent(Text, Sink);
  } catch (...) {
    // while the text they view is still held
    FlushLastTag();
    FlushLastText();
    throw;
  }
  FlushLastTag();
  FlushLastText();
}

std::string TZanHtmlParser::PosProcess(std::string_view Token) const {
  std::string Result(Token);
  if (FTranslate) Result = TranslateChars(Result);
  if (FNormalize) Result = DoNormalize(Result);
  return Result;
}

std::string TZanHtmlParser::DoNormalize(std::string_view Token) const {
  return zan::DoNormalize(Token);
}

std::string TZanHtmlParser::TranslateChars(std::string_view Token) const {
  return zan::TranslateChars(Token, QzRegNamedReferences());
}

} // namespace zan::inline ZAN_RT_NS
