#include "TextFormat.h"

#include "ScanErrors.h"
#include "TextEscape.h"

#include <algorithm>
#include <charconv>

namespace qzscan {

namespace {

constexpr std::size_t KindWidth = 11;     // "OnComment" and two blanks
constexpr std::size_t PositionWidth = 10; // "12345:678" and a blank

void Pad(TOutputBuffer& Out, std::size_t Written, std::size_t Width) {
  do Out.Append(' ');
  while (++Written < Width);
}

} // namespace

void TTextFormat::BeginFile(const TFileInfo& File, TLineIndex& Lines) {
  FLines = &Lines;
  if (File.ManyFiles) {
    if (!File.First) FOut.Append('\n');
    FOut.Append("==> ");
    FOut.Append(EscapedName(File.Path));
    FOut.Append(" <==\n");
  }
}

void TTextFormat::Lead(TEventKind Kind, std::int64_t Pos) {
  const std::string_view Name = EventName(Kind);
  FOut.Append(Name);
  Pad(FOut, Name.size(), KindWidth);
  char Place[48];
  char* End = Place;
  if (Pos <= 0 || FLines == nullptr) {
    *End++ = '?';
  } else if (Pos > FLines->TextLength()) {
    End = std::copy_n("end", 3, End);
  } else {
    const TLineColumn At = FLines->Locate(Pos);
    End = std::to_chars(End, Place + 20, At.Line).ptr;
    *End++ = ':';
    End = std::to_chars(End, Place + sizeof Place, At.Column).ptr;
  }
  const auto N = static_cast<std::size_t>(End - Place);
  FOut.Append(std::string_view(Place, N));
  Pad(FOut, N, PositionWidth);
}

void TTextFormat::Block(std::string_view Raw, std::int64_t Pos) {
  Lead(ekBlock, Pos);
  AppendQuotedToken(FOut, Raw, FReading);
  FOut.Append('\n');
}

void TTextFormat::Tag(std::string_view Name, const zan::TLineStore& Attributes, std::int64_t Pos) {
  Lead(ekTag, Pos);
  AppendQuotedToken(FOut, Name, FReading);
  for (const std::string_view Item : Attributes) {
    FOut.Append(' ');
    AppendQuotedToken(FOut, Item, FReading);
  }
  FOut.Append('\n');
}

void TTextFormat::Token(TEventKind Kind, std::string_view Token, std::int64_t Pos) {
  Lead(Kind, Pos);
  AppendQuotedToken(FOut, Token, FReading);
  FOut.Append('\n');
}

void TTextFormat::Error(std::int32_t Error, std::int32_t Pos) {
  Lead(ekError, Pos);
  FOut.Append("error ");
  FOut.AppendSigned(Error);
  FOut.Append(": ");
  FOut.Append(ErrorWords(Error));
  FOut.Append('\n');
}

} // namespace qzscan
