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
// A browser lays out a page of a few MB of source in a second or two; a document's source
// is shown up to the end of the line that crosses ShownSourceBytes, the rest said to be
// left out. Errors after it are still listed, and the counts are of the whole document.

#include "EventFormat.h"
#include "Options.h"
#include "OutputBuffer.h"
#include "Utf8.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qzscan {

// A document's source is shown up to the end of the line that holds this byte.
inline constexpr std::int64_t ShownSourceBytes = std::int64_t{4} << 20;
// Lines in a group that the browser lays out only when it comes into view.
inline constexpr std::int64_t LinesPerGroup = 200;
// Errors listed beside a document's source; the others are counted.
inline constexpr std::size_t ListedErrors = 1000;

class THtmlFormat final : public TEventFormat {
public:
  THtmlFormat(TOutputBuffer& Out, TStringReading Reading) : FOut(Out), FReading(Reading) {}

  [[nodiscard]] bool WantsPlaces() const noexcept override { return true; }
  [[nodiscard]] bool WantsSource() const noexcept override { return true; }
  void Source(std::string_view Text) override;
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
  void OpenLine();
  void EndLine();
  void SetSpan(char Class);
  void AppendEscape(const char* Prefix, std::uint32_t Value, int Digits);
  void EndGroup();
  void LeaveOut();
  void EndSource(bool Ended);
  void WriteSide(const TFileOutcome& Outcome);
  void WriteHead(const std::string& Title);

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
  std::int64_t FChunkEnd = 0; // the first line after the open group of lines, 0 for none
  char FSpan = 0;             // the mark open on the line, 0 for none
  bool FPending = false;
  std::int64_t FPendingPos = 0, FPendingEnd = 0;
  std::array<std::uint64_t, EventKindCount> FCounts{};
  std::array<std::uint64_t, 8> FErrorsByNumber{};
  std::vector<TListedError> FListed;
  TUtf8Counter FUtf8;
  std::string FScratch;

  // The run.
  std::size_t FLastNumber = static_cast<std::size_t>(-1);
  std::size_t FPart = 0;
  bool FHeadWritten = false;
  std::vector<TDocumentRow> FDocuments;
};

} // namespace qzscan
