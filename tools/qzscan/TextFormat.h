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

namespace qzscan {

class TTextFormat : public TEventFormat {
public:
  TTextFormat(TOutputBuffer& Out, TStringReading Reading) : FOut(Out), FReading(Reading) {}

  void BeginFile(const TFileInfo& File, TLineIndex& Lines) override;
  void Block(std::string_view Raw, std::int64_t Pos) override;
  void Tag(std::string_view Name, const zan::TLineStore& Attributes, std::int64_t Pos) override;
  void Token(TEventKind Kind, std::string_view Token, std::int64_t Pos) override;
  void Error(std::int32_t Error, std::int32_t Pos) override;
  void EndFile(const TFileOutcome&) override {}
  void Finish(int) override {}

private:
  void Lead(TEventKind Kind, std::int64_t Pos);

  TOutputBuffer& FOut;
  TStringReading FReading;
  TLineIndex* FLines = nullptr;
};

} // namespace qzscan
