// stream_pieces: the core scanner over a document that arrives in pieces, here standard input
// read PIECE bytes at a time. The events and their positions are those of a scan of the whole
// text, however the text is cut; the stream holds only the block that is still open.
//
//   stream_pieces PIECE < FILE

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

} // namespace

int main(int Argc, char** Argv) {
  const long Piece = Argc == 2 ? std::strtol(Argv[1], nullptr, 10) : 0;
  if (Piece <= 0) {
    std::fprintf(stderr, "usage: stream_pieces PIECE < FILE\n");
    return 2;
  }
  TBlockPrinter Sink;
  zan::TMarkupStream<TBlockPrinter> Stream(Sink);
  std::vector<char> Buffer(static_cast<std::size_t>(Piece));
  std::size_t Got;
  std::size_t MostHeld = 0;
  while ((Got = std::fread(Buffer.data(), 1, Buffer.size(), stdin)) > 0) {
    Stream.Feed(std::string_view(Buffer.data(), Got));
    if (Stream.BytesHeld() > MostHeld) MostHeld = Stream.BytesHeld();
  }
  Stream.Finish();
  std::printf("%lld bytes fed, at most %zu held\n", static_cast<long long>(Stream.BytesFed()),
              MostHeld);
}
