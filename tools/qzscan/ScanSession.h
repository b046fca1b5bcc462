#pragma once

// The scan of one input after another on one thread: each gets a fresh component whose
// events are bound to member functions of this class, which pass the events that were asked
// for on to the output format, with the positions they belong to.

#include "EventFormat.h"
#include "InputList.h"
#include "LineIndex.h"
#include "Options.h"
#include "parser/ZanHtmlParser.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace qzscan {

class TScanSession {
public:
  // BytesRead: shared by the sessions of a run, for the progress line.
  TScanSession(const TOptions& Options, TEventFormat& Format,
               std::atomic<std::uint64_t>& BytesRead) noexcept
      : FOptions(Options), FFormat(Format), FBytesRead(BytesRead) {}

  // Reads and scans Input; what went wrong goes to Messages, one line each, without the
  // program's name. TInterrupted, TStopped and TOutputFailed pass through.
  TFileStatus ScanFile(const TInput& Input, const TFileInfo& Info,
                       std::vector<std::string>& Messages);

  void OnBlock(zan::TObject* Sender, std::string Token);
  void OnError(zan::TObject* Sender, std::int32_t Error, std::int32_t PosError, bool& Abort);
  void OnTag(zan::TObject* Sender, std::string HtmlTag, zan::TStringList* Attributes);
  void OnText(zan::TObject* Sender, std::string Token);
  void OnComment(zan::TObject* Sender, std::string Token);
  void OnScript(zan::TObject* Sender, std::string Token);
  void OnDTDTag(zan::TObject* Sender, std::string Token);

private:
  // At every event: stop when the run ends, and learn the scanned text at the first event of
  // a parse (the component caches it when Parse begins).
  void Enter(zan::TObject* Sender) {
    ThrowIfStopRequested();
    if (!FTextKnown) LearnText(Sender);
  }
  [[nodiscard]] bool Wanted(TEventKind Kind) const noexcept {
    return !FOptions.Quiet && Has(FOptions.Events, Kind);
  }
  static void ThrowIfStopRequested();
  void LearnText(zan::TObject* Sender);
  void BindHandlers(zan::TZanHtmlParser& Parser);
  TFileStatus Scan(const TInput& Input, const TFileInfo& Info, std::vector<std::string>& Messages);

  const TOptions& FOptions;
  TEventFormat& FFormat;
  std::atomic<std::uint64_t>& FBytesRead;
  TLineIndex FLines;
  std::string_view FText;
  bool FTextKnown = false;
  std::int64_t FLastBlockPos = 0;
  std::uint64_t FErrors = 0;
  bool FAborted = false;
};

} // namespace qzscan
