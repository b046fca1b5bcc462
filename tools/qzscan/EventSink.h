#pragma once

// What the scan of one document reports to: the core's events, passed on to the output
// format when they are asked for, with the block each belongs to. Errors always count, for
// the exit status.

#include "EventFormat.h"
#include "Interrupt.h"
#include "Options.h"
#include "core/ScanSink.h"

#include <cstdint>
#include <string_view>

namespace qzscan {

class TEventSink : public zan::TScanSink {
public:
  TEventSink(const TOptions& Run, TEventFormat& Format) noexcept : FFormat(Format) {
    Options.Translate = Run.Translate;
    Options.Normalize = Run.Normalize;
    FAbortOnError = Run.AbortOnError;
    if (Run.Quiet) return;
    for (int K = 0; K < EventKindCount; ++K) FWanted[K] = Has(Run.Events, TEventKind(K));
  }

  [[nodiscard]] bool WantsBlock() const { return FWanted[ekBlock]; }
  [[nodiscard]] bool WantsTag() const { return FWanted[ekTag]; }
  [[nodiscard]] bool WantsText() const { return FWanted[ekText]; }
  [[nodiscard]] bool WantsComment() const { return FWanted[ekComment]; }
  [[nodiscard]] bool WantsScript() const { return FWanted[ekScript]; }
  [[nodiscard]] bool WantsDTDTag() const { return FWanted[ekDTDTag]; }
  [[nodiscard]] bool WantsError() const { return true; }

  // Every event but an error follows its block: the run's end is looked at here, every
  // few blocks, which is soon enough and spares two calls a block.
  void BlockAt(TSpan Block) {
    if (--FUntilCheck == 0) {
      FUntilCheck = BlocksPerCheck;
      ThrowIfStopped();
    }
    FBlockPos = Block.Pos;
  }
  void OnBlock(std::string_view Raw, TSpan Block) { FFormat.Block(Raw, Block); }
  void OnTag(std::string_view Name, TSpan NameSpan, const TAttributeList& Attributes) {
    FFormat.Tag(Name, Attributes, NameSpan, FBlockPos);
  }
  void OnText(std::string_view Text, TSpan Span) { FFormat.Token(ekText, Text, Span, FBlockPos); }
  void OnComment(std::string_view Text, TSpan Span) {
    FFormat.Token(ekComment, Text, Span, FBlockPos);
  }
  void OnScript(std::string_view Body, TSpan Span) {
    FFormat.Token(ekScript, Body, Span, FBlockPos);
  }
  void OnDTDTag(std::string_view Content, TSpan Span) {
    FFormat.Token(ekDTDTag, Content, Span, FBlockPos);
  }
  void OnError(std::int32_t Error, std::int64_t Pos, bool& Abort) {
    ThrowIfStopped();
    ++FErrors;
    if (FWanted[ekError]) FFormat.Error(Error, Pos);
    if (FAbortOnError) {
      Abort = true;
      FAborted = true;
    }
  }

  [[nodiscard]] std::uint64_t Errors() const noexcept { return FErrors; }
  [[nodiscard]] bool Aborted() const noexcept { return FAborted; }

private:
  TEventFormat& FFormat;
  bool FWanted[EventKindCount] = {};
  bool FAbortOnError = false;
  bool FAborted = false;
  std::int64_t FBlockPos = 0;
  std::uint64_t FErrors = 0;
  static constexpr unsigned BlocksPerCheck = 64;
  unsigned FUntilCheck = 1; // the first block looks
};

} // namespace qzscan
