#pragma once

// What an output format is told: the documents as they are scanned, and each event of the
// scan, with where its source stands in the scanned text.

#include "LineTable.h"
#include "core/AttributeList.h"
#include "core/EventKinds.h"
#include "core/LineLocator.h"
#include "core/ScanErrors.h"
#include "core/ScanSpan.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qzscan {

using zan::TAttributeList;
using zan::TLineColumn;
using zan::TSpan;

// The core's kinds and their names (core/EventKinds.h).
using zan::EventKindCount;
using zan::TEventKind;
using enum zan::TEventKind;

[[nodiscard]] constexpr std::string_view EventName(TEventKind Kind) noexcept {
  return zan::EventKindName(Kind);
}

struct TFileInfo {
  std::string Path;       // as given, "-" for standard input; a crawl's document: its URI
  bool ManyFiles = false; // more than one document in the run
  bool First = true;      // the first document of the run
  std::size_t Number = 0; // the input's place in the run, from 0; a crawl's documents share it
};

struct TFileOutcome {
  std::uint64_t Bytes = 0;        // of the file
  std::uint64_t ReadBytes = 0;    // of those, read: not those after a NUL byte
  std::uint64_t ScannedBytes = 0; // of those, before the NUL byte that ended the text
  std::uint64_t NonUtf8Bytes = 0; // of the scanned text, not part of a UTF-8 sequence
  double ReadSeconds = 0;
  double ScanSeconds = 0;
  bool Aborted = false; // the error handler ended the scan
};

enum class TFileStatus {
  Clean,        // scanned, no markup error
  MarkupErrors, // scanned, at least one markup error reported
  Failed        // not read or not scanned; the reason went to stderr
};

// Line and column of positions in the text being scanned, asked in the order of the events:
// a position is never before one asked earlier.
class TTextPlaces {
public:
  virtual ~TTextPlaces() = default;
  [[nodiscard]] virtual TLineColumn Locate(std::int64_t Pos) = 0;
  // The table Locate asks, to be asked in its place without a call; may be null.
  [[nodiscard]] virtual TLineTable* Lines() noexcept { return nullptr; }
  // Bytes of the text so far: the whole text once its end has come.
  [[nodiscard]] virtual std::int64_t TextLength() const = 0;
};

class TEventFormat {
public:
  virtual ~TEventFormat() = default;

  // Whether the format asks Places for lines and columns (the scan then keeps them).
  [[nodiscard]] virtual bool WantsPlaces() const noexcept { return false; }
  // Whether the format is given the scanned text itself, by Source.
  [[nodiscard]] virtual bool WantsSource() const noexcept { return false; }
  // The next piece of the scanned text, before the events it ends; valid during the call.
  virtual void Source(std::string_view Text) { (void)Text; }
  // Before the first input, whether it can be read or not: its output comes first.
  virtual void BeginRun() {}
  // Places: of the text being scanned, valid until EndFile.
  virtual void BeginFile(const TFileInfo& File, TTextPlaces& Places) = 0;
  virtual void Block(std::string_view Raw, TSpan Span) = 0;
  // Span: the raw name. BlockPos: the position of the tag's block.
  virtual void Tag(std::string_view Name, const TAttributeList& Attributes, TSpan Span,
                   std::int64_t BlockPos) = 0;
  // Text, comments, scripts and declarations. Span: the raw source of the token (a text's
  // after trimming). BlockPos: the position of its block.
  virtual void Token(TEventKind Kind, std::string_view Token, TSpan Span,
                     std::int64_t BlockPos) = 0;
  virtual void Error(std::int32_t Error, std::int64_t Pos) = 0;
  // Only for documents that were read; not called when the scan was interrupted.
  virtual void EndFile(const TFileOutcome& Outcome) = 0;
  // After the last file; Unreadable counts the inputs that could not be scanned.
  virtual void Finish(int Unreadable) = 0;
  // Takes over what Other, a format of the same kind that saw other files, keeps for Finish.
  virtual void Absorb(TEventFormat& Other) { (void)Other; }
};

} // namespace qzscan
