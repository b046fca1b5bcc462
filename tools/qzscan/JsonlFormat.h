#pragma once

// --format=jsonl: one JSON object a line, one line an event, in the order of the scan:
//   {"event":"OnBlock","token":S,"pos":N,"end":N,"line":N,"col":N}   (and "OnText",
//                            "OnComment", "OnScript", "OnDTDTag" with "token")
//   {"event":"OnTag","tag":S,"attributes":[S,...],"pos":N,"end":N,"line":N,"col":N}
//   {"event":"OnError","error":N,"message":S,"pos":N,"end":N,"line":N,"col":N}
// "pos" and "end" span the event's raw source in the scanned text (1-based, end exclusive:
// the block; a tag's name; a text after trimming; a comment's, script's or declaration's
// content; an error is the empty span at its position); "line" and "col" are those of
// "pos". With several documents every object also carries "file" first. Strings as
// JsonWriter.h writes them in the reading chosen.

#include "EventFormat.h"
#include "Options.h"
#include "OutputBuffer.h"

#include <string>

namespace qzscan {

class TJsonlFormat final : public TEventFormat {
public:
  TJsonlFormat(TOutputBuffer& Out, TStringReading Reading) : FOut(Out), FReading(Reading) {}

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
  // ,"pos":N,"end":N,"line":N,"col":N}\n, at P, which has room for PlacesRoom bytes; returns
  // the end.
  // The span comes as two numbers: a span copied whole goes through the stack.
  char* WritePlaces(char* P, std::int64_t Pos, std::int64_t End);
  void Close(std::int64_t Pos, std::int64_t End);
  void WriteToken(TEventKind Kind, std::string_view Token, std::int64_t Pos, std::int64_t End);
  void SetLine(std::int64_t Line);
  char* WriteOpen(char* P, TEventKind Kind);

  TOutputBuffer& FOut;
  TStringReading FReading;
  TTextPlaces* FPlaces = nullptr;
  TLineTable* FLines = nullptr;
  // The opening of each event's object up to its first value, built once per file:
  // {"file":"...","event":"OnBlock","token":
  std::string FOpen[ekError + 1];
  std::size_t FOpenPrefix = 0; // the size of what FOpen starts with: {"file":"...", or {
  std::string FPrefix;         // that of the file beginning
  // The same, with room to be copied in whole-word stores of a size known when compiled.
  static constexpr std::size_t OpenRoom = 160;
  alignas(16) char FOpenText[ekError + 1][OpenRoom] = {};
  // For each error number, its ',"message":"..."' part.
  std::string FMessages[8];
  std::string FItem; // an attribute item, name=value
  // ,"line":N,"col": for the line of the last event: many events in a row share it.
  std::int64_t FLine = 0;
  char FLineText[64] = {};
  std::size_t FLineLength = 0;
};

} // namespace qzscan
