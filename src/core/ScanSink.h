#pragma once

// What the core scanner reports to. A sink derives from TScanSink and hides the members it
// cares about; the scanner calls them through the derived type, so nothing is virtual and an
// unused event costs nothing. Strings are views valid for the duration of the call.
//
// Every event says where its source stands in the scanned text, as a TSpan (1-based, end
// exclusive; see ScanSpan.h): the scanned text between Pos and End is the raw source of the
// piece the event reports, before any post-processing. Position length + 1 stands for the end
// of the text.

#include "../text/Namespace.h"
#include "AttributeList.h"
#include "PostProcess.h"
#include "ScanSpan.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zan::inline ZAN_RT_NS {

/// The two post-processing switches of a scan.
struct TScanOptions {
  bool Translate = true; ///< decode character references in names, values and texts
  bool Normalize = true; ///< collapse white space in names, values and texts
};

/// Base of every sink: default members that take each event and do nothing.
class TScanSink {
public:
  /// The switches, read for every token.
  TScanOptions Options;

  /// Asked right before an event would fire; a false answer also skips the work of
  /// preparing the event's argument (post-processing, trimming).
  [[nodiscard]] bool WantsBlock() const { return true; }
  /// Whether OnTag is wanted (and the tag name post-processed).
  [[nodiscard]] bool WantsTag() const { return true; }
  /// Whether OnText is wanted (and the run trimmed and post-processed).
  [[nodiscard]] bool WantsText() const { return true; }
  /// Whether OnComment is wanted.
  [[nodiscard]] bool WantsComment() const { return true; }
  /// Whether OnScript is wanted.
  [[nodiscard]] bool WantsScript() const { return true; }
  /// Whether OnDTDTag is wanted.
  [[nodiscard]] bool WantsDTDTag() const { return true; }
  /// Whether OnError is wanted; without it no error is reported and the scan goes on.
  [[nodiscard]] bool WantsError() const { return true; }

  /// Called for every block that is reported, before OnBlock and whether or not WantsBlock.
  void BlockAt(TSpan /*Block*/) {}
  /// Every reported block, raw, before the event of its kind. Block spans Raw.
  void OnBlock(std::string_view /*Raw*/, TSpan /*Block*/) {}
  /// A start or end tag ('/p' for '</p>'), post-processed, with its attribute items (which
  /// carry the spans of their raw names and values). NameSpan: the raw name.
  void OnTag(std::string_view /*Name*/, TSpan /*NameSpan*/, const TAttributeList& /*Attributes*/) {}
  /// A text run, trimmed and post-processed, when not empty. Span: the run after trimming,
  /// from its first byte above code 32 to its last.
  void OnText(std::string_view /*Text*/, TSpan /*Span*/) {}
  /// A comment's text between "<!--" and its closing "--", raw.
  void OnComment(std::string_view /*Text*/, TSpan /*Span*/) {}
  /// A script body, or a comment's text at the start of a script body, raw.
  void OnScript(std::string_view /*Body*/, TSpan /*Span*/) {}
  /// A declaration's content between '!' and '>', post-processed. Span: the raw content.
  void OnDTDTag(std::string_view /*Content*/, TSpan /*Span*/) {}
  /// A markup error at position Pos; set Abort to end the scan.
  void OnError(std::int32_t /*Error*/, std::int64_t /*Pos*/, bool& /*Abort*/) {}

  /// The raw text of each tag or declaration block that was checked for a second '<': the
  /// whole block when it passed, the block without its '<' when it failed.
  void LastTag(std::string_view /*Raw*/) {}
  /// Every post-processed text run while WantsText holds, also an empty one.
  void LastText(std::string_view /*Text*/) {}

  /// Post-processing of a name, value or text: a view of Token itself when nothing changes
  /// it, else of Out. Traits tell what the scanner saw in the token.
  std::string_view PosProcess(std::string_view Token, const TTokenTraits& Traits,
                              std::string& Out) {
    return FPostProcessor.Apply(Token, Traits, Options.Translate, Options.Normalize, Out);
  }

protected:
  /// The post-processor of the default PosProcess.
  TPostProcessor FPostProcessor;
};

} // namespace zan::inline ZAN_RT_NS
