#pragma once

// What an output format is told: the files as they are scanned, and each event the component
// fires, with the position it belongs to.

#include "LineIndex.h"
#include "framework/LineStore.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qzscan {

enum TEventKind : std::uint8_t { ekBlock, ekTag, ekText, ekComment, ekScript, ekDTDTag, ekError };
inline constexpr int EventKindCount = 7;

[[nodiscard]] constexpr std::string_view EventName(TEventKind Kind) noexcept {
  constexpr std::string_view Names[EventKindCount] = {"OnBlock",  "OnTag",    "OnText", "OnComment",
                                                      "OnScript", "OnDTDTag", "OnError"};
  return Names[Kind];
}

struct TFileInfo {
  std::string Path;       // as given, "-" for standard input
  bool ManyFiles = false; // more than one input
  bool First = true;      // the first input of the run
};

struct TFileOutcome {
  std::uint64_t Bytes = 0;        // read from the file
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

class TEventFormat {
public:
  virtual ~TEventFormat() = default;

  // Lines: the line index of the text being scanned, kept by the session; it follows the
  // text from the file's first event on.
  virtual void BeginFile(const TFileInfo& File, TLineIndex& Lines) = 0;
  // Pos: the block's 1-based position, or 0 when unknown.
  virtual void Block(std::string_view Raw, std::int64_t Pos) = 0;
  // Pos: the position of the tag's block.
  virtual void Tag(std::string_view Name, const zan::TLineStore& Attributes, std::int64_t Pos) = 0;
  // Text, comments, scripts and declarations; Pos as the block's, for a text its first
  // character that is not blank.
  virtual void Token(TEventKind Kind, std::string_view Token, std::int64_t Pos) = 0;
  virtual void Error(std::int32_t Error, std::int32_t Pos) = 0;
  // Only for files that were read; not called when the file's scan was interrupted.
  virtual void EndFile(const TFileOutcome& Outcome) = 0;
  // After the last file; Unreadable counts the inputs that could not be scanned.
  virtual void Finish(int Unreadable) = 0;
  // Takes over what Other, a format of the same kind that saw other files, keeps for Finish.
  virtual void Absorb(TEventFormat& Other) { (void)Other; }
};

} // namespace qzscan
