/*
 * Writes each scanned document as an HTML section while the scan runs. Source adds text to FText
 * and the events move FDrawn forward over it, so a piece of text has to come before the events
 * that refer to it. Block leaves its block pending, because the kind is known only from what
 * follows: a Tag, Token, Error, the next Block or EndFile gets it drawn. Draw turns bytes into
 * rows through Put, whose count in FWeight decides where rows and groups break and where the
 * source stops. BeginFile resets the document's state, EndFile adds the summary, and Finish closes
 * the page.
 */
#include "HtmlFormat.h"

#include "HtmlPage.h"
#include "ScanErrors.h"
#include "TextEscape.h"

#include <algorithm>
#include <charconv>

namespace qzscan {

namespace {

// Bytes of the source that are written as they are: printable ASCII but '<', '>' and '&',
// and TAB. Every other byte is looked at: a line end, a reference, a control, or the start of
// a UTF-8 sequence.
struct TPlainBytes {
  // One entry for each value of an unsigned byte, so Draw can index it without a range check.
  bool Plain[256];
};
constexpr TPlainBytes MakePlainBytes() {
  TPlainBytes T{};
  for (int B = 0; B < 256; ++B) T.Plain[B] = (B >= 32 && B < 127) || B == '\t';
  T.Plain[static_cast<unsigned char>('<')] = false;
  T.Plain[static_cast<unsigned char>('>')] = false;
  T.Plain[static_cast<unsigned char>('&')] = false;
  return T;
}
constexpr TPlainBytes PlainBytes = MakePlainBytes();

// Characters that would steer the page rather than show: C1 controls, marks that reorder
// the text around them or break its line.
constexpr bool Steers(std::uint32_t C) noexcept {
  // Each value here is below 0x10000, so the four hex digits Draw gives such an escape hold it
  // whole.
  return (C >= 0x80 && C <= 0x9f) || C == 0x061c || C == 0x200e || C == 0x200f ||
         (C >= 0x2028 && C <= 0x202e) || (C >= 0x2066 && C <= 0x2069);
}

// Expects a well-formed sequence of 2, 3 or 4 bytes and checks nothing: any other length is read
// as 4. The bytes e2 80 ae give 2 << 12 | 0 << 6 | 0x2e = 0x202e, which Steers then picks out.
std::uint32_t DecodeUtf8(const unsigned char* P, std::size_t Length) noexcept {
  switch (Length) {
  case 2: return (P[0] & 0x1fu) << 6 | (P[1] & 0x3fu);
  case 3: return (P[0] & 0x0fu) << 12 | (P[1] & 0x3fu) << 6 | (P[2] & 0x3fu);
  default:
    return (P[0] & 0x07u) << 18 | (P[1] & 0x3fu) << 12 | (P[2] & 0x3fu) << 6 | (P[3] & 0x3fu);
  }
}

// Text from qzscan itself or a name already escaped for people, as page text or inside a
// quoted attribute value.
void AppendHtmlText(TOutputBuffer& Out, std::string_view Text) {
  // The double quote is escaped but the single one is not, so an attribute that takes this text
  // has to be in double quotes. The bytes go straight to Out and are not counted in FWeight.
  for (const char C : Text) {
    switch (C) {
    case '<': Out.Append("&lt;"); break;
    case '>': Out.Append("&gt;"); break;
    case '&': Out.Append("&amp;"); break;
    case '"': Out.Append("&quot;"); break;
    default: Out.Append(C);
    }
  }
}

// For page text only: the separator is a character reference, so ids and attributes use PutNumber
// instead.
void AppendCount(TOutputBuffer& Out, std::uint64_t N) {
  // Thousands apart by a thin space, for the eye.
  char Digits[24];
  // The digits are gathered last first, and the loop runs once even for 0. For 1234567 the
  // separator follows the digits at I = 6 and I = 3, which gives 1 234 567. The largest 64-bit
  // number has 20 digits, so 24 places are enough.
  int Count = 0;
  do Digits[Count++] = static_cast<char>('0' + N % 10);
  while ((N /= 10) != 0);
  for (int I = Count - 1; I >= 0; --I) {
    Out.Append(Digits[I]);
    if (I > 0 && I % 3 == 0) Out.Append("&#x2009;");
  }
}

// The letter becomes the class of the span, and WriteSide's switch uses the same letters to find
// each legend row's count; the two must agree.
char ClassOf(TEventKind Kind) noexcept {
  switch (Kind) {
  case ekTag: return 'g';
  case ekText: return 't';
  case ekComment: return 'c';
  case ekScript: return 's';
  case ekDTDTag: return 'd';
  default: return 't';
  }
}

} // namespace

void THtmlFormat::WriteHead() {
  FOut.Append(ReportHeadStart);
  FOut.Append("qzscan report");
  FOut.Append(ReportHeadEnd);
  FHeadWritten = true;
}

// The page begins with the first input, even when it cannot be read.
void THtmlFormat::BeginRun() {
  WriteHead();
}

void THtmlFormat::BeginFile(const TFileInfo& File, TTextPlaces& Places) {
  if (FOpen) {
    // The document before ended without an end: its reading failed (the reason is on
    // stderr). Its section is closed here, where the same input goes on.
    if (FLineOpen) EndLine();
    // The order follows the nesting: mark and row first, then the group, then the section. After
    // LeaveOut no row or group is open, and both steps write nothing.
    EndGroup();
    FOut.Append("<p>The scan of this document did not end: see qzscan&#x2019;s messages.</p>");
    FOut.Append("</div></section>\n");
  }
  FPlaces = &Places;
  // Documents that share an input's number are told apart by the part: with number 4 the ids are
  // d4, d4-1, d4-2. FLastNumber starts at the largest value, so the first document of a run does
  // not pass for a continuation.
  FPart = File.Number == FLastNumber ? FPart + 1 : 0;
  FLastNumber = File.Number;
  FId.assign(1, 'd').append(std::to_string(File.Number));
  if (FPart > 0) FId.append(1, '-').append(std::to_string(FPart));
  FName = EscapedName(File.Path);
  FOpen = true;
  FText.clear();
  // Positions count from 1, so the byte at position P is FText[P - FBase].
  FBase = FDrawn = 1;
  FShowing = true;
  FLine = 1;
  FLastShownLine = 0;
  FWeight = FRowStart = FGroupStart = 0;
  FLineOpen = false;
  FGroupRows = 0;
  FSpan = 0;
  FPending = false;
  FCounts = {};
  FErrorsByNumber = {};
  FListed.clear();
  FUtf8 = TUtf8Counter{};

  FOut.Append("<section class=doc id=");
  FOut.Append(FId);
  FOut.Append(">\n<h2><a href=#");
  FOut.Append(FId);
  FOut.Append('>');
  AppendHtmlText(FOut, FName);
  FOut.Append("</a></h2>\n<div class=src>\n");
}

void THtmlFormat::Source(std::string_view Text) {
  // Fed before the return below, so the count covers the whole document even when the source is no
  // longer shown.
  if (FReading == TStringReading::Utf8) FUtf8.Feed(Text);
  if (!FShowing) return;
  // What is drawn is dropped once it is most of what is held: no copy per piece.
  const auto Drawn = static_cast<std::size_t>(FDrawn - FBase);
  // With 600 of 1000 bytes drawn, 400 are moved to drop 600; with 300 drawn, nothing is moved yet.
  // A move thus costs no more than the bytes it drops.
  if (Drawn > 0 && Drawn >= FText.size() - Drawn) {
    FText.erase(0, Drawn);
    FBase = FDrawn;
  }
  FText.append(Text);
}

// The limits on rows, groups and the whole source rest on FWeight, so markup for the source that
// goes straight to FOut escapes them unless its size is added by hand.
void THtmlFormat::Put(std::string_view Markup) {
  FOut.Append(Markup);
  FWeight += Markup.size();
}

void THtmlFormat::PutNumber(std::uint64_t N) {
  char Digits[24];
  const auto End = std::to_chars(Digits, Digits + sizeof Digits, N).ptr;
  Put(std::string_view(Digits, static_cast<std::size_t>(End - Digits)));
}

void THtmlFormat::OpenRow() {
  // Looked at only where a row begins, so a group may pass GroupMarkup by the size of its last
  // row. With no group open FGroupStart is out of date, but EndGroup then writes nothing.
  if (FGroupRows == RowsPerGroup || FWeight - FGroupStart >= GroupMarkup) EndGroup();
  if (FGroupRows == 0) {
    Put("<div class=k>\n");
    FGroupStart = FWeight;
  }
  ++FGroupRows;
  FRowStart = FWeight;
}

void THtmlFormat::OpenLine() {
  OpenRow();
  Put("<div id=");
  Put(FId);
  Put('L');
  PutNumber(static_cast<unsigned long long>(FLine));
  Put(" data-n=");
  PutNumber(static_cast<unsigned long long>(FLine));
  Put('>');
  FLineOpen = true;
}

// A long line goes on in rows of its own, which the browser lays out apart.
void THtmlFormat::BreakLine() {
  // Kept because SetSpan(0) clears FSpan. The mark has to close before its row does and open again
  // in the next one. FLineOpen stays true and FLine is unchanged: it is still the same line.
  const char Class = FSpan;
  SetSpan(0);
  Put("</div>\n");
  OpenRow();
  Put("<div class=more>");
  SetSpan(Class);
}

void THtmlFormat::EndLine() {
  // An empty line has had nothing to open its row, so it is opened here; otherwise its number
  // would be missing from the page.
  if (!FLineOpen) OpenLine();
  SetSpan(0);
  Put("</div>\n");
  FLineOpen = false;
  FLastShownLine = FLine;
  ++FLine;
}

void THtmlFormat::SetSpan(char Class) {
  // The row comes first, as the span has to lie inside it. Class 0 opens no line, so callers that
  // draw unmarked text open it themselves.
  if (Class != 0 && !FLineOpen) OpenLine();
  if (FSpan == Class) return;
  if (FSpan != 0) Put("</span>");
  if (Class != 0) {
    Put("<span class=");
    Put(Class);
    Put('>');
  }
  FSpan = Class;
}

// Writes the lowest Digits hex digits, highest first: 0x9b with 2 digits takes shifts 4 and 0 and
// shows as \x9b. Higher bits would be lost, so Digits must fit the value.
void THtmlFormat::AppendEscape(const char* Prefix, std::uint32_t Value, int Digits) {
  static constexpr char Hex[] = "0123456789abcdef";
  Put("<span class=b>");
  Put(Prefix);
  for (int Shift = 4 * (Digits - 1); Shift >= 0; Shift -= 4) Put(Hex[(Value >> Shift) & 15]);
  Put("</span>");
}

void THtmlFormat::EndGroup() {
  if (FGroupRows > 0) Put("</div>\n");
  FGroupRows = 0;
}

// The caller sets FDrawn first, since the byte count shown is taken from it. From here on Source,
// Draw and DrawGap do nothing for the document but count its UTF-8.
void THtmlFormat::LeaveOut() {
  if (FLineOpen) {
    // A long line cut short.
    SetSpan(0);
    Put("</div>\n");
    FLineOpen = false;
    FLastShownLine = FLine;
  }
  EndGroup();
  FShowing = false;
  Put("<p id=");
  Put(FId);
  Put("-rest>The source is shown up to its byte ");
  AppendCount(FOut, static_cast<std::uint64_t>(FDrawn - 1));
  Put(", line ");
  AppendCount(FOut, static_cast<std::uint64_t>(FLastShownLine));
  Put(": the report shows each document up to the end of the line (or of the row of a long "
      "line) at which the page&#x2019;s markup for its source passes ");
  AppendCount(FOut, ShownMarkupBytes);
  Put(" bytes. The errors after it are listed, and the counts are of the whole document.</p>\n");
  // The buffer is given up, so a pointer into FText is dead after this call; Draw returns at once
  // for that reason.
  FText.clear();
  FText.shrink_to_fit();
}

void THtmlFormat::Draw(std::int64_t To, char Class) {
  if (!FShowing) return;
  // Limited to the text held so far. A To at or before FDrawn draws nothing, so overlapping spans
  // do not write a byte twice.
  To = std::min(To, FBase + static_cast<std::int64_t>(FText.size()));
  if (To <= FDrawn) return;
  const auto* const Text = reinterpret_cast<const unsigned char*>(FText.data());
  std::size_t I = static_cast<std::size_t>(FDrawn - FBase);
  const std::size_t End = static_cast<std::size_t>(To - FBase);
  while (I < End) {
    const std::uint64_t InRow = FWeight - FRowStart;
    // A line end does not start a new row, which would stay empty. Inside a long line the source
    // can stop only here, at a row's end.
    if (InRow >= RowMarkup && FLineOpen && Text[I] != '\r' && Text[I] != '\n') {
      if (FWeight > ShownMarkupBytes) {
        FDrawn = FBase + static_cast<std::int64_t>(I);
        LeaveOut();
        return;
      }
      BreakLine();
    }
    std::size_t Run = I;
    // Caps a run so that a row ends close to RowMarkup: with 8000 bytes in the row, at most 192
    // more are taken. InRow is not renewed after BreakLine, so the run is then 1 byte and the next
    // turn measures the new row.
    const std::size_t Room = InRow < RowMarkup ? RowMarkup - InRow : 1;
    const std::size_t RunEnd = std::min(End, I + Room);
    while (Run < RunEnd && PlainBytes.Plain[Text[Run]]) ++Run;
    if (Run > I) {
      if (Class != 0)
        SetSpan(Class);
      else if (!FLineOpen)
        OpenLine();
      Put(std::string_view(reinterpret_cast<const char*>(Text + I), Run - I));
      I = Run;
      continue;
    }
    const unsigned B = Text[I];
    if (B == '\n') {
      // This closes the mark too, and the next byte that is drawn opens it again. A comment over
      // three lines thus gets a span in each row, and no span crosses a row's end.
      EndLine();
      ++I;
      if (FWeight > ShownMarkupBytes) {
        FDrawn = FBase + static_cast<std::int64_t>(I);
        LeaveOut();
        return;
      }
      continue;
    }
    if (B == '\r') { // always before LF in the scanned text: the line's end
      ++I;
      continue;
    }
    SetSpan(Class);
    if (!FLineOpen) OpenLine();
    if (B == '<') {
      Put("&lt;");
      ++I;
    } else if (B == '>') {
      Put("&gt;");
      ++I;
    } else if (B == '&') {
      Put("&amp;");
      ++I;
    } else if (B < 0x80) { // a control
      AppendEscape("\\x", B, 2);
      ++I;
    } else if (FReading == TStringReading::Latin1) {
      if (B < 0xa0) {
        AppendEscape("\\x", B, 2);
      } else {
        // Latin-1 values from 0xa0 up are code points and take two bytes in UTF-8: 0xe9 becomes
        // 0xc3 0xa9.
        const char Utf8[2] = {static_cast<char>(0xc0 | B >> 6), static_cast<char>(0x80 | (B & 63))};
        Put(std::string_view(Utf8, 2));
      }
      ++I;
    } else {
      const std::size_t Length = Utf8SequenceLength(Text + I, End - I);
      // Only the one byte is escaped, and the next is tried as a new start, so a broken sequence
      // does not swallow the good character after it.
      if (Length == 0) {
        AppendEscape("\\x", B, 2);
        ++I;
        continue;
      }
      const std::uint32_t C = DecodeUtf8(Text + I, Length);
      if (Steers(C))
        AppendEscape("\\u", C, 4);
      else
        Put(std::string_view(reinterpret_cast<const char*>(Text + I), Length));
      I += Length;
    }
  }
  // The mark is closed but the row stays open, so the next block goes on in the same line.
  SetSpan(0);
  FDrawn = To;
}

void THtmlFormat::DrawGap(std::int64_t To) {
  if (!FShowing) return;
  To = std::min(To, FBase + static_cast<std::int64_t>(FText.size()));
  // Line breaks after tags belong to no block and need no mark; anything else here was in
  // a block that raised an error.
  bool Dropped = false;
  for (std::int64_t P = FDrawn; P < To && !Dropped; ++P) {
    const char C = FText[static_cast<std::size_t>(P - FBase)];
    Dropped = C != '\r' && C != '\n' && C != ' ' && C != '\t';
  }
  // One such byte marks the whole gap, its white space included; a gap of line ends, spaces and
  // tabs stays unmarked.
  Draw(To, Dropped ? 'x' : 0);
}

void THtmlFormat::DrawPending(char Class) {
  if (!FPending) return;
  // Cleared first, so a block is drawn once, by the first event that settles its kind; later
  // events of the same block are only counted.
  FPending = false;
  // Block drew up to here only as far as text was held then; this takes in what has come since.
  DrawGap(FPendingPos);
  Draw(FPendingEnd, Class);
}

void THtmlFormat::Block(std::string_view, TSpan Span) {
  ++FCounts[ekBlock];
  // A text that is only white space has no event of its kind.
  DrawPending('t');
  DrawGap(Span.Pos);
  FPending = true;
  FPendingPos = Span.Pos;
  FPendingEnd = Span.End;
}

void THtmlFormat::Tag(std::string_view, const TAttributeList&, TSpan, std::int64_t BlockPos) {
  ++FCounts[ekTag];
  if (FPending && BlockPos == FPendingPos) DrawPending('g');
}

void THtmlFormat::Token(TEventKind Kind, std::string_view, TSpan, std::int64_t BlockPos) {
  ++FCounts[Kind];
  if (FPending && BlockPos == FPendingPos) DrawPending(ClassOf(Kind));
}

void THtmlFormat::Error(std::int32_t Error, std::int64_t Pos) {
  ++FCounts[ekError];
  // Slot 0 takes each number outside 0 to 7, which keeps the index within the array.
  ++FErrorsByNumber[Error >= 0 && Error < 8 ? Error : 0];
  DrawPending('t');
  DrawGap(Pos);
  // Counts from 0 and equals the entry's place in FListed, so the mark d0m5 and the entry d0e5
  // belong to the same error.
  const std::size_t Index = FCounts[ekError] - 1;
  const bool Listed = Index < ListedErrors;
  // Asked after the drawing above, which may itself have reached the limit; the error is then
  // listed without a mark.
  if (FShowing) {
    // The mark and its entry in the list link to each other.
    SetSpan(0);
    if (!FLineOpen) OpenLine();
    Put("<a class=e");
    if (Listed) {
      Put(" id=");
      Put(FId);
      Put('m');
      PutNumber(Index);
      Put(" href=#");
      Put(FId);
      Put('e');
      PutNumber(Index);
    }
    Put(" title=\"error ");
    PutNumber(Error);
    Put(": ");
    AppendHtmlText(FOut, ErrorWords(Error));
    // Stands in for the size of the error's words, which AppendHtmlText did not count.
    FWeight += 32;
    Put("\">");
    PutNumber(Error);
    Put("</a>");
  }
  if (Listed) {
    const TLineColumn At = FPlaces->Locate(Pos);
    FListed.push_back({Error, At.Line, At.Column, FShowing});
  }
}

void THtmlFormat::EndSource(bool Ended) {
  if (Ended) {
    DrawPending('t');
    DrawGap(FBase + static_cast<std::int64_t>(FText.size()));
  }
  // Closes a last line that has no line end. A text that ends with one has no open line here and
  // gets no extra empty row.
  if (FLineOpen) EndLine();
  EndGroup();
  FText.clear();
}

void THtmlFormat::EndFile(const TFileOutcome& Outcome) {
  // Has to come before WriteSide, which prints the count.
  FUtf8.Finish();
  EndSource(!Outcome.Aborted);
  if (Outcome.ReadBytes == 0) FOut.Append("<p>The document is empty.</p>\n");
  if (Outcome.Aborted)
    FOut.Append("<p>The scan ended at the first error (--abort-on-error): the rest of the "
                "document is not shown.</p>\n");
  if (Outcome.ScannedBytes != Outcome.Bytes) {
    FOut.Append("<p>The text ends at a NUL byte, at offset ");
    FOut.AppendUnsigned(Outcome.ScannedBytes);
    FOut.Append(" of the file: the rest of it is not scanned.</p>\n");
  }
  FOut.Append("</div>\n");
  WriteSide(Outcome);
  FOut.Append("</section>\n");
  FOpen = false;
  // Only documents that get here are rows of the table at the end; one whose scan broke off is not
  // among them.
  FDocuments.push_back({FLastNumber, FPart, FId, FName, Outcome.Bytes, FCounts[ekError]});
}

void THtmlFormat::WriteSide(const TFileOutcome& Outcome) {
  FOut.Append("<aside>\n<h3>Legend and counts</h3>\n<table>\n");
  for (const TLegendRow& Row : ReportLegend) {
    FOut.Append("<tr><td class=k>");
    if (Row.Class == 'e') {
      FOut.Append("<a class=e>");
      FOut.Append(Row.Sample);
      FOut.Append("</a>");
    } else {
      FOut.Append("<span class=");
      FOut.Append(Row.Class);
      FOut.Append('>');
      FOut.Append(Row.Sample);
      FOut.Append("</span>");
    }
    FOut.Append("<td>");
    FOut.Append(Row.Words);
    FOut.Append("<td class=n>");
    switch (Row.Class) {
    case 'g': AppendCount(FOut, FCounts[ekTag]); break;
    case 't': AppendCount(FOut, FCounts[ekText]); break;
    case 'c': AppendCount(FOut, FCounts[ekComment]); break;
    case 's': AppendCount(FOut, FCounts[ekScript]); break;
    case 'd': AppendCount(FOut, FCounts[ekDTDTag]); break;
    case 'e': AppendCount(FOut, FCounts[ekError]); break;
    case 'b':
      // Under Latin-1 each byte is a character, so the cell stays empty.
      if (FReading == TStringReading::Utf8) AppendCount(FOut, FUtf8.Count());
      break;
    default: break;
    }
    FOut.Append("</tr>\n");
  }
  FOut.Append("</table>\n");

  FOut.Append("<h3>Errors</h3>\n");
  if (FCounts[ekError] == 0) {
    FOut.Append("<p>None.</p>\n");
  } else {
    FOut.Append("<table>\n");
    // The table follows the order of ScanErrorNumbers and leaves out kinds that did not occur. Its
    // numbers serve as indexes into FErrorsByNumber, so they have to stay within 0 to 7.
    for (const std::int32_t Error : ScanErrorNumbers) {
      if (FErrorsByNumber[static_cast<std::size_t>(Error)] == 0) continue;
      FOut.Append("<tr><td class=k><a class=e>");
      FOut.AppendSigned(Error);
      FOut.Append("</a><td>");
      AppendHtmlText(FOut, ErrorWords(Error));
      FOut.Append("<td class=n>");
      AppendCount(FOut, FErrorsByNumber[static_cast<std::size_t>(Error)]);
      FOut.Append("</tr>\n");
    }
    FOut.Append("</table>\n<ol class=errors>\n");
    for (std::size_t I = 0; I < FListed.size(); ++I) {
      const TListedError& E = FListed[I];
      FOut.Append("<li id=");
      FOut.Append(FId);
      FOut.Append('e');
      FOut.AppendUnsigned(I);
      FOut.Append(">");
      // An error past the end of the shown source has no mark to link to, so its place is plain
      // text.
      if (E.Marked) {
        FOut.Append("<a class=at href=#");
        FOut.Append(FId);
        FOut.Append('m');
        FOut.AppendUnsigned(I);
        FOut.Append('>');
      } else {
        FOut.Append("<span class=at>");
      }
      FOut.Append("line ");
      FOut.AppendSigned(E.Line);
      FOut.Append(':');
      FOut.AppendSigned(E.Column);
      FOut.Append(E.Marked ? "</a>" : "</span>");
      FOut.Append("<b>");
      FOut.AppendSigned(E.Error);
      FOut.Append("</b><span>");
      AppendHtmlText(FOut, ErrorWords(E.Error));
      FOut.Append("</span></li>\n");
    }
    FOut.Append("</ol>\n");
    if (FCounts[ekError] > FListed.size()) {
      FOut.Append("<p>");
      AppendCount(FOut, FCounts[ekError] - FListed.size());
      FOut.Append(" more errors, not listed.</p>\n");
    }
  }

  FOut.Append("<p class=facts>");
  AppendCount(FOut, Outcome.Bytes);
  FOut.Append(" bytes, ");
  AppendCount(FOut, FCounts[ekBlock]);
  FOut.Append(" blocks");
  // The place after the text: on the line after the last, unless a NUL cut the last short.
  const TLineColumn After = FPlaces->Locate(FPlaces->TextLength() + 1);
  const std::int64_t Lines = After.Column == 1 ? After.Line - 1 : After.Line;
  FOut.Append(", ");
  AppendCount(FOut, static_cast<std::uint64_t>(Lines));
  FOut.Append(Lines == 1 ? " line" : " lines");
  if (!FShowing) {
    FOut.Append("; shown up to line ");
    AppendCount(FOut, static_cast<std::uint64_t>(FLastShownLine));
  }
  if (Outcome.ScannedBytes != Outcome.Bytes) {
    FOut.Append("; scanned up to a NUL byte: ");
    AppendCount(FOut, Outcome.ScannedBytes);
    FOut.Append(" bytes");
  }
  FOut.Append(".</p>\n</aside>\n");
}

void THtmlFormat::Absorb(TEventFormat& Other) {
  // Holds only if Other really is a THtmlFormat. Its rows are moved out, and their order here does
  // not matter, since Finish sorts them.
  auto& O = static_cast<THtmlFormat&>(Other);
  FHeadWritten = FHeadWritten || O.FHeadWritten;
  FDocuments.insert(FDocuments.end(), std::make_move_iterator(O.FDocuments.begin()),
                    std::make_move_iterator(O.FDocuments.end()));
}

void THtmlFormat::Finish(int Unreadable) {
  if (FOpen) {
    // False: a pending block and the undrawn rest are left out, as the scan did not get to their
    // end.
    EndSource(false);
    FOut.Append("<p>The scan of this document did not end: see qzscan&#x2019;s messages.</p>");
    FOut.Append("</div></section>\n");
    FOpen = false;
  }
  // No document began the page: each input failed, or there was none.
  if (!FHeadWritten) WriteHead();
  std::sort(FDocuments.begin(), FDocuments.end(), [](const auto& A, const auto& B) {
    return A.Number != B.Number ? A.Number < B.Number : A.Part < B.Part;
  });
  // A single document with no failed input needs no table, as its own section says it all. With no
  // document at all the table is written and says 0.
  if (FDocuments.size() != 1 || Unreadable > 0) {
    std::uint64_t Bytes = 0, Errors = 0;
    FOut.Append("<footer>\n<h2>");
    AppendCount(FOut, FDocuments.size());
    FOut.Append(FDocuments.size() == 1 ? " document" : " documents");
    if (Unreadable > 0) {
      FOut.Append("; ");
      AppendCount(FOut, static_cast<std::uint64_t>(Unreadable));
      FOut.Append(Unreadable == 1 ? " input" : " inputs");
      FOut.Append(" not scanned (see qzscan&#x2019;s messages)");
    }
    FOut.Append("</h2>\n<table>\n<tr><th>document<th>bytes<th>errors</tr>\n");
    for (const TDocumentRow& D : FDocuments) {
      FOut.Append("<tr><td><a href=#");
      FOut.Append(D.Id);
      FOut.Append('>');
      AppendHtmlText(FOut, D.Name);
      FOut.Append("</a><td class=n>");
      AppendCount(FOut, D.Bytes);
      FOut.Append("<td class=n>");
      AppendCount(FOut, D.Errors);
      FOut.Append("</tr>\n");
      Bytes += D.Bytes;
      Errors += D.Errors;
    }
    FOut.Append("<tr><th>all<th class=n>");
    AppendCount(FOut, Bytes);
    FOut.Append("<th class=n>");
    AppendCount(FOut, Errors);
    FOut.Append("</tr>\n</table>\n</footer>\n");
  }
  FOut.Append("</main>\n</body>\n</html>\n");
}

} // namespace qzscan
