/*
 * Turns scan events into lines of text in the output buffer. BeginFile comes before a file's
 * events, because it sets the places through which Lead turns a position into line and column.
 * Each event method calls Lead for the aligned columns, then appends its quoted tokens or error
 * words and ends the line.
 */
#include "TextFormat.h"

#include "ScanErrors.h"
#include "TextEscape.h"

#include <algorithm>
#include <charconv>

namespace qzscan {

namespace {

constexpr std::size_t KindWidth = 11;     // "OnComment" and two blanks
constexpr std::size_t PositionWidth = 10; // "12345:678" and a blank

// Writes at least one blank, so a field as wide as its column or wider still stands apart from the
// next. "OnTag" has 5 characters and gets 6 blanks for a width of 11.
void Pad(TOutputBuffer& Out, std::size_t Written, std::size_t Width) {
  do Out.Append(' ');
  while (++Written < Width);
}

} // namespace

void TTextFormat::BeginFile(const TFileInfo& File, TTextPlaces& Places) {
  // Borrowed, not owned: Places must live as long as events of this file arrive.
  FPlaces = &Places;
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
  // Positions count from 1; the one equal to TextLength() is still located, and only those beyond
  // it read "end".
  if (Pos <= 0 || FPlaces == nullptr) {
    *End++ = '?';
  } else if (Pos > FPlaces->TextLength()) {
    End = std::copy_n("end", 3, End);
  } else {
    const TLineColumn At = FPlaces->Locate(Pos);
    // The line number may fill 20 characters, which leaves 28 for the colon and column.
    End = std::to_chars(End, Place + 20, At.Line).ptr;
    *End++ = ':';
    End = std::to_chars(End, Place + sizeof Place, At.Column).ptr;
  }
  const auto N = static_cast<std::size_t>(End - Place);
  FOut.Append(std::string_view(Place, N));
  Pad(FOut, N, PositionWidth);
}

void TTextFormat::Block(std::string_view Raw, TSpan Span) {
  Lead(ekBlock, Span.Pos);
  AppendQuotedToken(FOut, Raw, FReading);
  FOut.Append('\n');
}

// A tag, a comment, a script body or a declaration is shown at its block; a text at its
// first byte after trimming.
void TTextFormat::Tag(std::string_view Name, const TAttributeList& Attributes, TSpan,
                      std::int64_t BlockPos) {
  Lead(ekTag, BlockPos);
  AppendQuotedToken(FOut, Name, FReading);
  for (std::size_t I = 0; I < Attributes.Count(); ++I) {
    FOut.Append(' ');
    FItem.assign(Attributes.Name(I)).append(1, '=').append(Attributes.Value(I));
    AppendQuotedToken(FOut, FItem, FReading);
  }
  FOut.Append('\n');
}

void TTextFormat::Token(TEventKind Kind, std::string_view Token, TSpan Span,
                        std::int64_t BlockPos) {
  Lead(Kind, Kind == ekText ? Span.Pos : BlockPos);
  AppendQuotedToken(FOut, Token, FReading);
  FOut.Append('\n');
}

void TTextFormat::Error(std::int32_t Error, std::int64_t Pos) {
  Lead(ekError, Pos);
  FOut.Append("error ");
  FOut.AppendSigned(Error);
  FOut.Append(": ");
  FOut.Append(ErrorWords(Error));
  FOut.Append('\n');
}

} // namespace qzscan
