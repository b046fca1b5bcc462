#pragma once

// --format=jsonl: one JSON object a line, one line an event, in the order fired:
//   {"event":"OnBlock","token":S,"pos":N}   (and "OnText", "OnComment", "OnScript",
//                                            "OnDTDTag" with "token" only)
//   {"event":"OnTag","tag":S,"attributes":[S,...]}
//   {"event":"OnError","error":N,"message":S,"pos":N,"line":N,"col":N}
// With several files every object also carries "file" first. Strings as JsonWriter.h writes
// them in the reading chosen.

#include "EventFormat.h"
#include "Options.h"
#include "OutputBuffer.h"

#include <string>

namespace qzscan {

class TJsonlFormat : public TEventFormat {
public:
  TJsonlFormat(TOutputBuffer& Out, TStringReading Reading) : FOut(Out), FReading(Reading) {}

  void BeginFile(const TFileInfo& File, TLineIndex& Lines) override;
  void Block(std::string_view Raw, std::int64_t Pos) override;
  void Tag(std::string_view Name, const zan::TLineStore& Attributes, std::int64_t Pos) override;
  void Token(TEventKind Kind, std::string_view Token, std::int64_t Pos) override;
  void Error(std::int32_t Error, std::int32_t Pos) override;
  void EndFile(const TFileOutcome&) override {}
  void Finish(int) override {}

private:
  TOutputBuffer& FOut;
  TStringReading FReading;
  TLineIndex* FLines = nullptr;
  // The opening of each event's object up to its first value, built once per file:
  // {"file":"...","event":"OnBlock","token":
  std::string FOpen[ekError + 1];
  // For each error number, its ',"message":"..."' part.
  std::string FMessages[8];
};

} // namespace qzscan
