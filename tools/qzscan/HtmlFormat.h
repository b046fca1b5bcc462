#pragma once

// --format=html: one self-contained page for people to look at. Each document is a section:
// its source with the lines numbered, every block marked by its kind (tag, text, comment,
// script body, declaration; what no block reports, after an error, marked apart), each
// error marked at its place and listed beside the source with a link to it, and the counts
// with the legend.
//
// The page is written as the scan goes: the source is drawn from the scanned text itself
// (Source), up to each block's start once the block is reported and up to each error's
// place, so the format holds no more than the text since the last event (about one block).
// Every byte of the source reaches the page as text: '<', '>' and '&' as references, each
// byte that is no character (not UTF-8, a control) and each character that would move or
// break the text (C1 controls, bidirectional controls, line separators) as a visible escape;
// no name, value or URL of the document is ever written into the page's markup, and the
// page forbids scripts and every load from elsewhere (Content-Security-Policy).
//
// A browser reads and lays out a page of a few tens of MB in seconds; a document's source
// is shown up to the end of the line (or, in a long line, of the row) at which the markup
// written for it passes ShownMarkupBytes, the rest said to be left out: about 4 MB of a
// usual page, less of one made of tiny blocks. The rows are grouped, and the browser lays
// out only the groups in view. Errors after the end of what is shown are still listed, and
// the counts are of the whole document.

#include "EventFormat.h"
#include "Options.h"
#include "OutputBuffer.h"
#include "Utf8.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qzscan {

// The markup for a document's source, in bytes, after which it is no longer shown.
inline constexpr std::uint64_t ShownMarkupBytes = std::uint64_t{10} << 20;
// A row is a line, or a piece of a longer one when its markup passes RowMarkup bytes:
// minified pages come as one line. Rows come in groups of at most RowsPerGroup rows and
// about GroupMarkup bytes, which the browser lays out only when they come into view.
inline constexpr std::uint64_t RowMarkup = 8192;
inline constexpr std::int64_t RowsPerGroup = 200;
inline constexpr std::uint64_t GroupMarkup = 256 << 10;
// Errors listed beside a document's source; the others are counted.
inline constexpr std::size_t ListedErrors = 1000;

class THtmlFormat final : public TEventFormat {
public:
  THtmlFormat(TOutputBuffer& Out, TStringReading Reading) : FOut(Out), FReading(Reading) {}

  [[nodiscard]] bool WantsPlaces() const noexcept override { return true; }
  [[nodiscard]] bool WantsSource() const noexcept override { return true; }
  void Source(std::string_view Text) override;
  void BeginRun() override;
  void BeginFile(const TFileInfo& File, TTextPlaces& Places) override;
  void Block(std::string_view Raw, TSpan Span) override;
  void Tag(std::string_view Name, const TAttributeList& Attributes, TSpan Span,
           std::int64_t BlockPos) override;
  void Token(TEventKind Kind, std::string_view Token, TSpan Span, std::int64_t BlockPos) override;
  void Error(std::int32_t Error, std::int64_t Pos) override;
  void EndFile(const TFileOutcome& Outcome) override;
  void Finish(int Unreadable) override;
  void Absorb(TEventFormat& Other) override;

private:
  struct TListedError {
    std::int32_t Error;
    std::int64_t Line, Column;
    bool Marked; // its mark is in the source shown
  };
  // A document in the run's list at the end of the page.
  struct TDocumentRow {
    std::size_t Number, Part;
    std::string Id;
    std::string Name; // as qzscan prints names
    std::uint64_t Bytes = 0, Errors = 0;
  };

  // The source from the next position to draw up to To, marked with Class (0: no mark).
  void Draw(std::int64_t To, char Class);
  // Draw for the text up to To that no block reported.
  void DrawGap(std::int64_t To);
  // The block reported last, whose kind is now known.
  void DrawPending(char Class);
  // Markup for the source, counted against ShownMarkupBytes.
  void Put(std::string_view Markup);
  void Put(char C) { Put(std::string_view(&C, 1)); }
  void PutNumber(std::uint64_t N);
  void OpenRow();
  void OpenLine();
  void BreakLine();
  void EndLine();
  void SetSpan(char Class);
  void AppendEscape(const char* Prefix, std::uint32_t Value, int Digits);
  void EndGroup();
  void LeaveOut();
  void EndSource(bool Ended);
  void WriteSide(const TFileOutcome& Outcome);
  void WriteHead();

  TOutputBuffer& FOut;
  TStringReading FReading;
  TTextPlaces* FPlaces = nullptr;

  // The document being written.
  bool FOpen = false; // its section is open: EndFile has not come
  std::string FId;    // the prefix of its ids, "d4" or "d4-2" for a crawl's documents
  std::string FName;
  std::string FText;       // the scanned text from FBase on, as Source gave it
  std::int64_t FBase = 1;  // the position of FText's first byte
  std::int64_t FDrawn = 1; // the first position not yet drawn
  bool FShowing = true;    // the source is still being shown
  std::int64_t FLine = 1;  // the line being drawn
  std::int64_t FLastShownLine = 0;
  bool FLineOpen = false;
  std::uint64_t FWeight = 0;     // bytes of markup written for the source
  std::uint64_t FRowStart = 0;   // FWeight where the row being drawn began
  std::uint64_t FGroupStart = 0; // FWeight where the open group began
  std::int64_t FGroupRows = 0;   // rows in the open group of rows, 0 for none open
  char FSpan = 0;                // the mark open on the line, 0 for none
  bool FPending = false;
  std::int64_t FPendingPos = 0, FPendingEnd = 0;
  std::array<std::uint64_t, EventKindCount> FCounts{};
  std::array<std::uint64_t, 8> FErrorsByNumber{};
  std::vector<TListedError> FListed;
  TUtf8Counter FUtf8;

  // The run.
  std::size_t FLastNumber = static_cast<std::size_t>(-1);
  std::size_t FPart = 0;
  bool FHeadWritten = false;
  std::vector<TDocumentRow> FDocuments;
};

} // namespace qzscan
