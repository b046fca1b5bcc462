#pragma once

// The markup scanner over a document that comes in pieces. Feed the pieces in order, then call
// Finish: the sink gets exactly the events, with the same positions, that ScanMarkup reports
// for the whole text, however the text is cut. Events fire as soon as the text fed so far
// decides them.
//
//   struct TMySink : zan::TScanSink { ... } Sink;
//   zan::TMarkupStream<TMySink> Stream(Sink);
//   while (read a piece) Stream.Feed(Piece);
//   Stream.Finish();
//
// Memory: the stream holds the block that is still open (a tag, comment, script body or text
// run whose end has not come yet) plus the unscanned tail of the last piece, never the
// document. Time: linear in the text, also when a block stays open over many pieces: each
// kind of block keeps the point its search has reached. (A tag open over many pieces keeps the
// attribute it was reading and the byte that reading waits for, and goes on from there when
// that byte comes; the whole tag is read again once, when its end has come.)
//
// Positions are 64-bit and count from the first byte fed, so a stream has no 2 GiB limit; one
// block (with the piece that ends it) must stay under 2 GiB, else Feed throws
// std::length_error. An exception from the sink passes through and leaves the stream unusable.

#include "../text/Namespace.h"
#include "LineLocator.h"
#include "MarkupScanner.h"
#include "ScanErrors.h"
#include "WideScan.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace zan::inline ZAN_RT_NS {

/// What a TMarkupStream keeps beside the scan.
struct TStreamOptions {
  /// Keep a TLineLocator in step with the text, so that Locate answers during the events.
  bool TrackLines = false;
};

/// The markup scanner over a document fed in pieces; TSink derives from TScanSink.
template <class TSink> class TMarkupStream {
public:
  /// A stream that reports to Sink, which has to outlive it.
  explicit TMarkupStream(TSink& Sink, TStreamOptions Options = {})
      : FScanner(MakeScanner(Sink)), FTrackLines(Options.TrackLines) {}

  /// Scans Piece after the pieces fed before it and reports every event it decides.
  void Feed(std::string_view Piece) {
    if (FFinished) throw std::logic_error("TMarkupStream::Feed after Finish");
    FFed += static_cast<std::int64_t>(Piece.size());
    if (Stopped() || Piece.empty()) return;
    if (FHeld.empty()) {
      // Nothing held: the piece is scanned where it lies and only its undecided tail is kept.
      Scan(Piece, false);
    } else {
      if (FHeld.size() + Piece.size() > MaxDocumentLength)
        throw std::length_error("a block longer than 2,147,483,646 bytes");
      FHeld.append(Piece);
      Scan(FHeld, false);
    }
  }

  /// The end of the document: reports what the held text still holds, as the end of a whole
  /// text does (errors 1, 2 and 6 among them). Further calls do nothing.
  void Finish() {
    if (FFinished) return;
    FFinished = true;
    if (!Stopped()) Scan(FHeld, true);
    std::string().swap(FHeld);
  }

  /// Whether an OnError handler asked to stop; the rest of the input is then ignored.
  [[nodiscard]] bool Stopped() const noexcept {
    return std::visit([](const auto& S) noexcept { return S.Stopped(); }, FScanner);
  }
  /// Whether Finish has been called.
  [[nodiscard]] bool Finished() const noexcept { return FFinished; }
  /// Bytes fed so far; the text ends at position BytesFed() + 1 once finished.
  [[nodiscard]] std::int64_t BytesFed() const noexcept { return FFed; }
  /// Bytes held for the next piece: the open block and the tail after it.
  [[nodiscard]] std::size_t BytesHeld() const noexcept { return FHeld.size(); }

  /// Line and column of Pos, for a stream made with TrackLines: during an event, at or after
  /// every position asked before, and no further than the text fed so far (+ 1).
  [[nodiscard]] TLineColumn Locate(std::int64_t Pos) noexcept {
    return FLocator.Locate(Pos, FWindow, FWindowPos);
  }

private:
  // The scanner of the core's stamp the probe picks, once for the stream (WideScan.h).
#if ZAN_CORE_HAS_AVX2
  using TScanner = std::variant<TMarkupScanner<TSink, TFastSearch, true>,
                                avx2::TMarkupScanner<TSink, avx2::TFastSearch, true>>;
#else
  using TScanner = std::variant<TMarkupScanner<TSink, TFastSearch, true>>;
#endif
  static TScanner MakeScanner(TSink& Sink) {
#if ZAN_CORE_HAS_AVX2
    if (ScanOnAvx2()) return TScanner(std::in_place_index<1>, std::string_view(), Sink);
#endif
    return TScanner(std::in_place_index<0>, std::string_view(), Sink);
  }

  void Scan(std::string_view Window, bool Last) {
    FWindow = Window;
    FWindowPos = FBase + 1;
    const std::int32_t Next =
        std::visit([&](auto& S) { return S.RunWindow(Window, FBase, Last); }, FScanner);
    const auto Consumed = static_cast<std::size_t>(Next - 1);
    // The locator steps over the text that is about to be dropped.
    if (FTrackLines)
      FLocator.SkipTo(FBase + 1 + static_cast<std::int64_t>(Consumed), Window, FWindowPos);
    FBase += static_cast<std::int64_t>(Consumed);
    if (Window.data() == FHeld.data())
      FHeld.erase(0, Consumed);
    else
      FHeld.assign(Window.substr(Consumed));
    FWindow = FHeld;
    FWindowPos = FBase + 1;
  }

  TScanner FScanner;
  std::string FHeld;      // the text from position FBase + 1 on that is not yet decided
  std::int64_t FBase = 0; // bytes before FHeld
  std::int64_t FFed = 0;
  std::string_view FWindow; // the text the running scan reads, from position FWindowPos on
  std::int64_t FWindowPos = 1;
  TLineLocator FLocator;
  bool FTrackLines;
  bool FFinished = false;
};

} // namespace zan::inline ZAN_RT_NS
