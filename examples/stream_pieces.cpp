// stream_pieces: the core scanner over a document that arrives in pieces, here standard input
// read PIECE bytes at a time. The events and their positions are those of a scan of the whole
// text, however the text is cut; the stream holds only the block that is still open. With
// --lines the bytes pass the line-end adapter first, and the positions are the component's.
//
//   stream_pieces [--lines] PIECE < FILE

#include "core/LineEnds.h"
#include "core/MarkupStream.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct TBlockPrinter : zan::TScanSink {
  void OnBlock(std::string_view Raw, zan::TSpan Block) {
    std::printf("block %lld-%lld %zu bytes\n", static_cast<long long>(Block.Pos),
                static_cast<long long>(Block.End), Raw.size());
  }
  void OnError(std::int32_t Error, std::int64_t Pos, bool& /*Abort*/) {
    std::printf("error %d at %lld\n", Error, static_cast<long long>(Pos));
  }
};

// Feeds standard input in pieces of Piece bytes; returns the most bytes the stream held.
template <class TStream, class TMarkup>
std::size_t FeedInput(TStream& Stream, const TMarkup& Markup, std::size_t Piece) {
  std::vector<char> Buffer(Piece);
  std::size_t Got, MostHeld = 0;
  while ((Got = std::fread(Buffer.data(), 1, Buffer.size(), stdin)) > 0) {
    Stream.Feed(std::string_view(Buffer.data(), Got));
    if (Markup.BytesHeld() > MostHeld) MostHeld = Markup.BytesHeld();
  }
  Stream.Finish();
  return MostHeld;
}

} // namespace

int main(int Argc, char** Argv) {
  const bool Lines = Argc == 3 && std::string_view(Argv[1]) == "--lines";
  const long Piece = Argc == 2 + Lines ? std::strtol(Argv[Argc - 1], nullptr, 10) : 0;
  if (Piece <= 0) {
    std::fprintf(stderr, "usage: stream_pieces [--lines] PIECE < FILE\n");
    return 2;
  }
  const auto PieceSize = static_cast<std::size_t>(Piece);
  TBlockPrinter Sink;
  if (Lines) {
    zan::TLineStream<TBlockPrinter> Stream(Sink);
    const std::size_t MostHeld = FeedInput(Stream, Stream.Markup(), PieceSize);
    std::printf("%lld bytes read, %lld scanned, at most %zu held\n",
                static_cast<long long>(Stream.BytesRead()),
                static_cast<long long>(Stream.TextBytes()), MostHeld);
  } else {
    zan::TMarkupStream<TBlockPrinter> Stream(Sink);
    const std::size_t MostHeld = FeedInput(Stream, Stream, PieceSize);
    std::printf("%lld bytes fed, at most %zu held\n", static_cast<long long>(Stream.BytesFed()),
                MostHeld);
  }
}
