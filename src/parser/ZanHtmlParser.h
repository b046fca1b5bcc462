#pragma once

// The unit qzReg: the push HTML scanner component TZanHtmlParser, its event types and
// TTokenKind, and the registration procedure.

#include "../core/DocumentLimit.h"
#include "../framework/Component.h"
#include "../framework/Event.h"
#include "../framework/Exceptions.h"
#include "../framework/Strings.h"
#include "../text/Namespace.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zan::inline ZAN_RT_NS {

/// Kinds of token. Part of the unit's public interface; no operation takes or returns one.
enum TTokenKind : std::uint8_t { tkHTMLTag, tkText, tkComment, tkScript, tkDTDHTMLTag };

// Handlers get their strings by value: what a handler does to its copy does not reach the
// component. Attributes is the scan's own list, lent for the duration of the call.
/// OnError(Sender, Error, PosError, abort): a markup error; setting abort ends the scan.
using THtmlErrorEvent =
    TEvent<TObject* /*Sender*/, std::int32_t /*Error*/, std::int32_t /*PosError*/, bool& /*abort*/>;
/// OnBlock, OnText, OnComment, OnScript, OnDTDTag(Sender, Token): a token, by value.
using THtmlTokenEvent = TEvent<TObject* /*Sender*/, std::string /*Token*/>;
/// OnTag(Sender, HtmlTag, Attributes): a tag's name and its items, lent for the call.
using THtmlTagEvent =
    TEvent<TObject* /*Sender*/, std::string /*HtmlTag*/, TStringList* /*Attributes*/>;

/// Raised by Parse, before any event fires, when the joined text of Content is longer than
/// MaxDocumentLength: 32-bit positions address 2,147,483,646 bytes and the end after them.
class EDocumentTooLarge : public Exception {
public:
  using Exception::Exception;
};

/// A non-visual component holding an HTML document as lines (Content). Parse walks the text
/// once and reports what it meets, in document order, through the seven events.
class TZanHtmlParser : public TComponent {
public:
  /// A component owned by AOwner, or by nobody: empty Content, both switches on, no handler.
  explicit TZanHtmlParser(TComponent* AOwner = nullptr);
  ~TZanHtmlParser() override;

  /// Scans the text of Content and fires the events. Markup errors go to OnError and never
  /// throw; an exception thrown by a handler ends the parse and reaches the caller.
  void Parse();

  /// Content: the component's own list. Setting it copies the lines of Value; a null Value
  /// is refused with EConvertError and the lines stay.
  [[nodiscard]] TStrings* Content() const noexcept { return FLines; }
  /// Replaces the lines of Content by copies of Value's.
  void SetContent(const TStrings* Value);
  /// Change handler of the Content list: drops the cached text.
  void ContentChanged(TObject* Sender);

  /// Post-processing of names and texts: TranslateChars when Translate is on, then
  /// DoNormalize when Normalize is on. Both switches are read afresh at each call.
  [[nodiscard]] std::string PosProcess(std::string_view Token) const;
  /// Token with every run of TAB, LF, CR and blank collapsed to one blank, leading white space
  /// dropped.
  [[nodiscard]] std::string DoNormalize(std::string_view Token) const;
  /// Token with its character references decoded, one byte each.
  [[nodiscard]] std::string TranslateChars(std::string_view Token) const;

  /// Whether character references are decoded (default true).
  [[nodiscard]] bool Translate() const noexcept { return FTranslate; }
  /// Switches reference decoding; takes effect from the next token.
  void SetTranslate(bool Value) noexcept { FTranslate = Value; }
  /// Whether white space is collapsed (default true).
  [[nodiscard]] bool Normalize() const noexcept { return FNormalize; }
  /// Switches white-space collapsing; takes effect from the next token.
  void SetNormalize(bool Value) noexcept { FNormalize = Value; }
  /// A second name for Normalize: the same field.
  [[nodiscard]] bool TextNormalize() const noexcept { return FNormalize; }
  /// Sets Normalize under its second name.
  void SetTextNormalize(bool Value) noexcept { FNormalize = Value; }

  // The events, in the order of the class's fields.
  /// Every reported block, raw: the first event of each block.
  THtmlTokenEvent OnBlock;
  /// A markup error: number, position, and the abort flag that ends the scan.
  THtmlErrorEvent OnError;
  /// A start or end tag with its attribute items name=value.
  THtmlTagEvent OnTag;
  /// A text run, trimmed and post-processed, when not empty.
  THtmlTokenEvent OnText;
  /// The raw text of a comment.
  THtmlTokenEvent OnComment;
  /// The raw body of a script element.
  THtmlTokenEvent OnScript;
  /// The post-processed content of a declaration.
  THtmlTokenEvent OnDTDTag;

  /// Read-only views of the scan's state, for diagnostics and tests: the cached text (empty
  /// when not cached), its length as the last Parse took it, the raw text of the last tag or
  /// declaration block, and the last post-processed text run.
  [[nodiscard]] std::string_view Source() const noexcept { return FSource; }
  /// The length of the scanned text as the last Parse took it.
  [[nodiscard]] std::int32_t SourceLength() const noexcept { return FSourceLength; }
  /// The raw text of the last tag or declaration block.
  [[nodiscard]] const std::string& LastTag() const {
    FlushLastTag();
    return FLastTag;
  }
  /// The last post-processed text run.
  [[nodiscard]] const std::string& LastText() const {
    FlushLastText();
    return FLastText;
  }
  /// The 1-based position in Source() of the block being reported: set before OnBlock and
  /// kept for the event of the block's kind that follows it (0 before the first block).
  [[nodiscard]] std::int32_t BlockPosition() const noexcept { return FBlockPosition; }

  [[nodiscard]] const TClassInfo& ClassInfo() const override;
  /// The type description of TZanHtmlParser, with its published properties.
  static const TClassInfo& StaticClassInfo();

private:
  friend class TComponentScanSink;

  // Fills the text cache when it is empty and records its length (the opening of Parse).
  void CacheSource();
  // The text of Content: every line followed by CR LF, cut before the first NUL. Throws
  // EDocumentTooLarge when it is longer than MaxDocumentLength.
  [[nodiscard]] std::string JoinedText() const;
  [[noreturn]] void ThrowTooLarge() const;

  std::int32_t FSourceLength = 0;
  // The cached text views the lines' own block when the list keeps them joined, else a
  // string joined for it; FSourceKeep holds what it views. Shared so that a running parse
  // keeps the text it began with when a handler changes Content: the list hands its block
  // over to the holder before the change, the component drops its reference, and the parse
  // keeps its own.
  std::string_view FSource;
  std::shared_ptr<const void> FSourceKeep;
  TStringList* FLines = nullptr;
  // FLastTag is copied out of the scanned text only when it is read or the parse ends; until
  // then FPendingLastTag views it in the text the running parse holds.
  void FlushLastTag() const {
    if (FPendingLastTag.data() == nullptr) return;
    FLastTag.assign(FPendingLastTag);
    FPendingLastTag = {};
  }

  // FLastText the same way, while the run lies in the scanned text (a post-processed run in
  // the scanner's scratch buffer is copied at once).
  void FlushLastText() const {
    if (FPendingLastText.data() == nullptr) return;
    FLastText.assign(FPendingLastText);
    FPendingLastText = {};
  }

  mutable std::string FLastTag;
  mutable std::string_view FPendingLastTag;
  mutable std::string FLastText;
  mutable std::string_view FPendingLastText;
  std::int32_t FBlockPosition = 0;
  bool FTranslate = false;
  bool FNormalize = false;
};

/// Puts TZanHtmlParser on the palette page "Vorlund". Called by the design-time host.
void Register();

} // namespace zan::inline ZAN_RT_NS
