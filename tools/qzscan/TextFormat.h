#pragma once

// --format=text, for people: one event a line, the kind and line:column in aligned columns,
// then the token in quotes with control characters escaped, e.g.
//   OnBlock    3:1      "<p class=intro>"
//   OnTag      3:1      "p" "class=intro"
//   OnError    7:12     error 5: '>' in text
// With several files each file's events follow a line "==> PATH <==". Bytes become
// characters as the reading says (TextEscape.h).

#include "EventFormat.h"
#include "Options.h"
#include "OutputBuffer.h"

#include <string>

namespace qzscan {

class TTextFormat final : public TEventFormat {
public:
  TTextFormat(TOutputBuffer& Out, TStringReading Reading) : FOut(Out), FReading(Reading) {}

  [[nodiscard]] bool WantsPlaces() const noexcept override { return true; }
  void BeginFile(const TFileInfo& File, TTextPlaces& Places) override;
  void Block(std::string_view Raw, TSpan Span) override;
  void Tag(std::string_view Name, const TAttributeList& Attributes, TSpan Span,
           std::int64_t BlockPos) override;
  void Token(TEventKind Kind, std::string_view Token, TSpan Span, std::int64_t BlockPos) override;
  void Error(std::int32_t Error, std::int64_t Pos) override;
  void EndFile(const TFileOutcome&) override {}
  void Finish(int) override {}

private:
  char* WriteLead(char* P, TEventKind Kind, std::int64_t Pos);
  void WriteLine(TEventKind Kind, std::int64_t Pos, std::string_view Token);
  void SetLine(std::int64_t Line) noexcept;

  TOutputBuffer& FOut;
  TStringReading FReading;
  TTextPlaces* FPlaces = nullptr;
  TLineTable* FLines = nullptr;
  std::string FItem; // an attribute item, name=value
  // "LINE:" of the last event's line: many events in a row share it. Copied whole.
  std::int64_t FLine = 0;
  char FLineText[32] = {};
  std::size_t FLineLength = 0;
};

} // namespace qzscan
