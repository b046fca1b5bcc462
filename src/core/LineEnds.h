#pragma once

// From the bytes of a file to the text the component scans, in pieces: lines end at CR LF, LF
// or a lone CR, and each line is followed by CR LF in the text, a last line without a line
// break too; the text ends at the first NUL byte. A CR at the end of one piece and an LF at the
// start of the next are one line break. The text is the component's for the same file: the
// lines TStrings::LoadFromFile makes, joined as its text cache joins them.
//
// TLineEndAdapter converts; TLineStream puts it in front of a TMarkupStream, so that a file
// read in pieces gives the events and positions the component gives for the whole file.

#include "CharClasses.h"
#include "MarkupStream.h"
#include "Namespace.h"
#include "SimdSearch.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zan::inline ZAN_RT_NS {

/// What ends the bytes a line keeps as they stand: a line break byte or a NUL.
inline constexpr TCharSet LineEndOrNulChars{0, chLF, chCR};

/// Turns a file's bytes, given in pieces, into the text the component scans for that file.
class TLineEndAdapter {
public:
  /// Appends the text that Bytes, the next bytes of the input, give to Out.
  void Convert(std::string_view Bytes, std::string& Out) {
    if (FNulOffset >= 0) {
      FBytesRead += static_cast<std::int64_t>(Bytes.size());
      return;
    }
    const char* P = Bytes.data();
    const char* const End = P + Bytes.size();
    Out.reserve(Out.size() + Bytes.size() + Bytes.size() / 16);
    while (P < End) {
      if (FPendingCr) {
        FPendingCr = false;
        if (*P == '\n') { // the LF of a CR LF
          ++P;
          continue;
        }
      }
      // The bytes up to the next CR, LF or NUL belong to the line as they stand.
      const std::size_t Found =
          simd::FindInSet<LineEndOrNulChars>(Bytes, static_cast<std::size_t>(P - Bytes.data()));
      const char* const Stop = Found == simd::NotFound ? End : Bytes.data() + Found;
      if (Stop > P) {
        Out.append(P, static_cast<std::size_t>(Stop - P));
        FInLine = true;
      }
      if (Stop == End) break;
      if (*Stop == '\0') {
        FNulOffset = FBytesRead + (Stop - Bytes.data());
        break;
      }
      Out.append("\r\n");
      FInLine = false;
      FPendingCr = *Stop == '\r';
      P = Stop + 1;
    }
    FBytesRead += static_cast<std::int64_t>(Bytes.size());
  }

  /// The end of the input: a last line without a line break gets its CR LF.
  void Finish(std::string& Out) {
    if (FNulOffset < 0 && FInLine) Out.append("\r\n");
    FInLine = false;
  }

  /// The 0-based offset in the input of the NUL byte that ended the text, or -1.
  [[nodiscard]] std::int64_t NulOffset() const noexcept { return FNulOffset; }
  /// Input bytes given to Convert, the NUL and what follows it included.
  [[nodiscard]] std::int64_t BytesRead() const noexcept { return FBytesRead; }

private:
  std::int64_t FBytesRead = 0;
  std::int64_t FNulOffset = -1;
  bool FPendingCr = false; // the last byte converted was a CR
  bool FInLine = false;    // bytes of a line since the last line break
};

/// A TMarkupStream over the bytes of a file: Feed takes the file's bytes in pieces.
template <class TSink> class TLineStream {
public:
  /// A stream that reports to Sink, which has to outlive it.
  explicit TLineStream(TSink& Sink, TStreamOptions Options = {}) : FStream(Sink, Options) {}

  /// Scans the next bytes of the file.
  void Feed(std::string_view Bytes) {
    FText.clear();
    FAdapter.Convert(Bytes, FText);
    FStream.Feed(FText);
  }
  /// The end of the file: a last line gets its CR LF, and the stream finishes.
  void Finish() {
    FText.clear();
    FAdapter.Finish(FText);
    FStream.Feed(FText);
    FStream.Finish();
    std::string().swap(FText);
  }

  /// The markup stream behind: positions, Locate, Stopped, BytesHeld.
  [[nodiscard]] TMarkupStream<TSink>& Markup() noexcept { return FStream; }
  [[nodiscard]] const TMarkupStream<TSink>& Markup() const noexcept { return FStream; }
  /// Input bytes fed, the NUL and what follows it included.
  [[nodiscard]] std::int64_t BytesRead() const noexcept { return FAdapter.BytesRead(); }
  /// Bytes of the scanned text made from them (the converted line breaks counted as two).
  [[nodiscard]] std::int64_t TextBytes() const noexcept { return FStream.BytesFed(); }
  /// The 0-based offset in the input of the NUL byte that ended the text, or -1.
  [[nodiscard]] std::int64_t NulOffset() const noexcept { return FAdapter.NulOffset(); }

private:
  TLineEndAdapter FAdapter;
  TMarkupStream<TSink> FStream;
  std::string FText; // the text of the piece being fed
};

} // namespace zan::inline ZAN_RT_NS
