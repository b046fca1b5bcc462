#pragma once

// The scan of one input after another: each gets a fresh component whose seven events are
// bound to member functions of this class, which pass them on to the output format with
// the positions they belong to.

#include "EventFormat.h"
#include "LineIndex.h"
#include "Options.h"
#include "parser/ZanHtmlParser.h"

#include <cstdint>
#include <string>

namespace qzscan {

enum class TFileStatus {
  Clean,        // scanned, no markup error
  MarkupErrors, // scanned, at least one markup error reported
  Failed        // not read or not scanned; the reason went to stderr
};

class TScanSession {
public:
  TScanSession(const TOptions& Options, TEventFormat& Format) noexcept
      : FOptions(Options), FFormat(Format) {}

  // Reads and scans Path ("-": standard input). TInterrupted and TOutputFailed pass through.
  TFileStatus ScanFile(const std::string& Path, bool ManyFiles);
  [[nodiscard]] std::uint64_t BytesRead() const noexcept { return FBytesRead; }

  void OnBlock(zan::TObject* Sender, std::string Token);
  void OnError(zan::TObject* Sender, std::int32_t Error, std::int32_t PosError, bool& Abort);
  void OnTag(zan::TObject* Sender, std::string HtmlTag, zan::TStringList* Attributes);
  void OnText(zan::TObject* Sender, std::string Token);
  void OnComment(zan::TObject* Sender, std::string Token);
  void OnScript(zan::TObject* Sender, std::string Token);
  void OnDTDTag(zan::TObject* Sender, std::string Token);

private:
  // At every event: stop on SIGINT, and learn the scanned text at the first event of a
  // parse (the component caches it when Parse begins).
  void Enter(zan::TObject* Sender) {
    ThrowIfStopRequested();
    if (!FTextKnown) LearnText(Sender);
  }
  static void ThrowIfStopRequested();
  void LearnText(zan::TObject* Sender);
  void BindHandlers(zan::TZanHtmlParser& Parser);

  const TOptions& FOptions;
  TEventFormat& FFormat;
  TLineIndex FLines;
  std::string_view FText;
  bool FTextKnown = false;
  std::int64_t FLastBlockPos = 0;
  std::uint64_t FErrors = 0;
  std::uint64_t FBytesRead = 0;
  bool FAborted = false;
};

} // namespace qzscan
