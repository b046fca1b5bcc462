// The crawl reader over arbitrary bytes: record framing, resync after damage, HTTP headers,
// body decoding (chunked, gzip, deflate, br) and the scan of each body as a stream.
//
// The first byte chooses the shape of the file (its low two bits): the rest as it is (.warc), as
// one gzip member, or as a gzip member for each piece that begins "WARC/" (as crawlers write them);
// its other bits choose the size of the pieces bodies are read in.
//
// Checked on every input:
// - reading ends, with at most one damage report per byte of the file, and only
//   EWarcDamage (or EWarcBodyError) is thrown;
// - every damage offset lies inside the file;
// - compressed, the file gives the same documents (URI and body) and the same damage and body
//   errors, in the same order, as the same bytes plain;
// - each body scans as a stream without an exception other than a block over the limit.

#include "FuzzCheck.h"

#include "core/MarkupStream.h"
#include "warc/WarcHtmlReader.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

std::string Gzip(std::string_view Data) {
  z_stream Z{};
  if (deflateInit2(&Z, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  std::string Out(deflateBound(&Z, static_cast<uLong>(Data.size())) + 32, '\0');
  Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
  Z.avail_in = static_cast<uInt>(Data.size());
  Z.next_out = reinterpret_cast<Bytef*>(Out.data());
  Z.avail_out = static_cast<uInt>(Out.size());
  if (deflate(&Z, Z_FINISH) != Z_STREAM_END) std::abort();
  Out.resize(Out.size() - Z.avail_out);
  deflateEnd(&Z);
  return Out;
}

std::string GzipEach(std::string_view Data) {
  std::string Out;
  std::size_t Start = 0;
  while (Start < Data.size()) {
    std::size_t Next = Data.find("WARC/", Start + 1);
    if (Next == std::string_view::npos) Next = Data.size();
    Out += Gzip(Data.substr(Start, Next - Start));
    Start = Next;
  }
  return Out;
}

const std::string& ScratchPath() {
  static const std::string Path = "/tmp/zanhtml-fuzz-warc-" + std::to_string(::getpid());
  return Path;
}

void WriteFile(const std::string& Bytes) {
  const int Fd = ::open(ScratchPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (Fd < 0) std::abort();
  std::size_t Done = 0;
  while (Done < Bytes.size()) {
    const ssize_t N = ::write(Fd, Bytes.data() + Done, Bytes.size() - Done);
    if (N <= 0) std::abort();
    Done += static_cast<std::size_t>(N);
  }
  ::close(Fd);
}

struct TNoEvents : zan::TScanSink {};

// What reading gives: "doc URI BODY", "damage REASON" or "body URI REASON", in order.
std::vector<std::string> ReadAll(const std::string& Bytes, std::size_t Piece) {
  WriteFile(Bytes);
  std::vector<std::string> Found;
  zan::warc::TWarcHtmlReader Reader(ScratchPath());
  zan::warc::TWarcDocument Document;
  std::vector<char> Buffer(Piece);
  for (std::size_t Calls = 0;; ++Calls) {
    FUZZ_CHECK(Calls <= Bytes.size() + 2, "reading does not end");
    try {
      if (!Reader.Next(Document)) break;
      std::string Body;
      TNoEvents Sink;
      zan::TMarkupStream<TNoEvents> Stream(Sink);
      bool Scanned = true;
      while (const std::size_t N = Reader.Read(Buffer.data(), Buffer.size())) {
        Body.append(Buffer.data(), N);
        try {
          if (Scanned) Stream.Feed(std::string_view(Buffer.data(), N));
        } catch (const std::length_error&) {
          Scanned = false;
        }
      }
      if (Scanned) Stream.Finish();
      Found.push_back("doc " + Document.Uri + " " + Body);
    } catch (const zan::warc::EWarcBodyError& Error) {
      Found.push_back("body " + Error.Uri() + " " + Error.Reason());
    } catch (const zan::warc::EWarcDamage& Damage) {
      FUZZ_CHECK(Damage.Offset() < Bytes.size() || Bytes.empty(), "damage outside the file");
      Found.push_back("damage " + Damage.Reason());
    }
  }
  return Found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  const unsigned Shape = (Data[0] & 3u) % 3u;
  const std::size_t Piece = std::size_t{1} << (Data[0] >> 4); // 1 .. 32 KiB
  const std::string Plain(reinterpret_cast<const char*>(Data + 1), Size - 1);
  if (Plain.starts_with("\x1f\x8b")) return 0; // read as compressed whatever its shape
  const std::vector<std::string> Expected = ReadAll(Plain, Piece);
  if (Shape == 0) return 0;
  const std::vector<std::string> Got = ReadAll(Shape == 1 ? Gzip(Plain) : GzipEach(Plain), Piece);
  FUZZ_CHECK(Got == Expected, "the compressed file reads otherwise than the plain one");
  return 0;
}
