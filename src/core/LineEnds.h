#pragma once

// From the bytes of a file to the text the component scans, in pieces: lines end at CR LF, LF
// or a lone CR, and each line is followed by CR LF in the text, a last line without a line
// break too; the text ends at the first NUL byte. A CR at the end of one piece and an LF at the
// start of the next are one line break. The text is the component's for the same file: the
// lines TStrings::LoadFromFile makes, joined as its text cache joins them.
//
// TLineEndAdapter converts; TLineStream puts it in front of a TMarkupStream, so that a file
// read in pieces gives the events and positions the component gives for the whole file.

#include "../text/LineRule.h"
#include "../text/Namespace.h"
#include "LineStarts.h"
#include "MarkupStream.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace zan::inline ZAN_RT_NS {

/// Turns a file's bytes, given in pieces, into the text the component scans for that file.
class TLineEndAdapter {
public:
  /// The room Convert(Bytes, Out) needs at Out for Count bytes: a line break may become two.
  [[nodiscard]] static constexpr std::size_t ConvertRoom(std::size_t Count) noexcept {
    return simd::ConvertLinesRoom(Count);
  }

  /// Appends the text that Bytes, the next bytes of the input, give to Out.
  void Convert(std::string_view Bytes, std::string& Out) {
    // In parts, through a buffer on the stack: Out grows by what they give, never by the
    // room a part might need.
    constexpr std::size_t Part = 4096;
    char Buffer[ConvertRoom(Part)];
    do {
      const std::string_view Next = Bytes.substr(0, Part);
      Out.append(Buffer, static_cast<std::size_t>(Convert(Next, Buffer) - Buffer));
      Bytes.remove_prefix(Next.size());
    } while (!Bytes.empty());
  }

  /// Writes the text that Bytes, the next bytes of the input, give at Out, which has room for
  /// ConvertRoom(Bytes.size()) bytes; returns its end.
  char* Convert(std::string_view Bytes, char* Out) noexcept {
    std::int64_t* NoStarts = nullptr;
    return Convert<false>(Bytes, Out, 0, NoStarts);
  }

  /// The same, and writes at Starts, which has room for Bytes.size() values, the position of
  /// the line after each line break written, Out being at position OutPos of the text; returns
  /// its end and advances Starts past the positions written. A caller that locates positions
  /// learns the lines from the pass that writes them, without a search of its own.
  char* Convert(std::string_view Bytes, char* Out, std::int64_t OutPos,
                std::int64_t*& Starts) noexcept {
    return Convert<true>(Bytes, Out, OutPos, Starts);
  }

private:
  template <bool Record>
  char* Convert(std::string_view Bytes, char* Out, std::int64_t OutPos,
                std::int64_t*& Starts) noexcept {
    if (FNulOffset >= 0) {
      FBytesRead += static_cast<std::int64_t>(Bytes.size());
      return Out;
    }
    char* Q = Out;
    const char* const Begin = Bytes.data();
    const char* const Stop = simd::ConvertLines<Record>(Bytes, Q, OutPos, Starts, FState);
    if (Stop != Begin + Bytes.size()) FNulOffset = FBytesRead + (Stop - Begin);
    if (Stop != Begin) {
      const char Last = Stop[-1];
      FInLine = Last != '\r' && Last != '\n';
    }
    FBytesRead += static_cast<std::int64_t>(Bytes.size());
    return Q;
  }

public:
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
  simd::TConvertState FState; // whether the last byte converted was a CR
  bool FInLine = false;       // bytes of a line since the last line break
};

/// Memory for the text of a piece, which streams over one document after another can share:
/// it is taken once, not once a document. It only grows and is never cleared, since its bytes
/// are written before they are read.
class TLineTextRoom {
public:
  /// Room for Size bytes, valid until the next call.
  [[nodiscard]] char* Get(std::size_t Size) {
    if (FSize < Size) {
      FData = std::make_unique_for_overwrite<char[]>(Size);
      FSize = Size;
    }
    return FData.get();
  }
  /// Gives the memory back.
  void Release() noexcept {
    FData.reset();
    FSize = 0;
  }

private:
  std::unique_ptr<char[]> FData;
  std::size_t FSize = 0;
};

/// A TMarkupStream over the bytes of a file: Feed takes the file's bytes in pieces. With a
/// table of line starts it tracks lines itself: the conversion records where each line starts,
/// and Locate answers line and column during the events, without a second look at the text.
template <class TSink> class TLineStream {
public:
  /// A stream that reports to Sink, which has to outlive it. The text of each piece is made
  /// in Room when one is given (streams over one document after another can share it), else
  /// in the stream's own room, released by Finish. With Lines (reset here), Locate works.
  explicit TLineStream(TSink& Sink, TStreamOptions Options = {}, TLineTextRoom* Room = nullptr,
                       TLineStarts* Lines = nullptr)
      : FStream(Sink, Options), FRoom(Room != nullptr ? Room : &FOwnRoom), FLines(Lines) {
    if (FLines != nullptr) FLines->Reset();
  }

  /// Scans the next bytes of the file.
  void Feed(std::string_view Bytes) {
    Feed(Bytes, [](std::string_view) noexcept {});
  }
  /// Scans the next bytes of the file; SeeText is shown each piece of the scanned text made
  /// from them just before the stream scans it (for a caller that keeps the text itself, or
  /// that refuses a piece by throwing).
  template <class TSeeText> void Feed(std::string_view Bytes, TSeeText&& SeeText) {
    char* const Text = FRoom->Get(TLineEndAdapter::ConvertRoom(Bytes.size()));
    const char* End;
    if (FLines != nullptr) {
      std::int64_t* Starts = FLines->Room(Bytes.size());
      End = FAdapter.Convert(Bytes, Text, FStream.BytesFed() + 1, Starts);
      FLines->Added(Starts);
    } else {
      End = FAdapter.Convert(Bytes, Text);
    }
    const std::string_view Piece(Text, static_cast<std::size_t>(End - Text));
    SeeText(Piece);
    FStream.Feed(Piece);
    // The text before the held block is dropped: no event asks a place in it.
    if (FLines != nullptr && !FStream.Stopped())
      FLines->Pass(FStream.BytesFed() - static_cast<std::int64_t>(FStream.BytesHeld()) + 1);
  }
  /// The end of the file: a last line gets its CR LF, and the stream finishes.
  void Finish() {
    Finish([](std::string_view) noexcept {});
  }
  /// The end of the file, SeeText shown the last line's CR LF when one is added.
  template <class TSeeText> void Finish(TSeeText&& SeeText) {
    std::string Last;
    FAdapter.Finish(Last);
    if (FLines != nullptr && !Last.empty()) {
      std::int64_t* Starts = FLines->Room(1);
      *Starts++ = FStream.BytesFed() + 1 + static_cast<std::int64_t>(Last.size());
      FLines->Added(Starts);
    }
    if (!Last.empty()) SeeText(std::string_view(Last));
    FStream.Feed(Last);
    FStream.Finish();
    FOwnRoom.Release();
  }

  /// Line and column of Pos, for a stream with a table of line starts: during an event, at or
  /// after the position last asked.
  [[nodiscard]] TLineColumn Locate(std::int64_t Pos) noexcept { return FLines->Locate(Pos); }
  /// Nothing more is scanned: the text ended at a NUL byte, or the sink stopped the scan.
  [[nodiscard]] bool Done() const noexcept { return NulOffset() >= 0 || FStream.Stopped(); }

  /// The markup stream behind: positions, Stopped, BytesHeld.
  [[nodiscard]] TMarkupStream<TSink>& Markup() noexcept { return FStream; }
  /// The markup stream behind, for reading.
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
  TLineTextRoom FOwnRoom;
  TLineTextRoom* FRoom; // where the text of the piece being fed is made
  TLineStarts* FLines;  // where the lines' starts go, or null
};

} // namespace zan::inline ZAN_RT_NS
