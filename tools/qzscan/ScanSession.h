#pragma once

// The scan of one input after another on one thread. An input is read in pieces and each
// piece goes through the line-end adapter into the markup stream, whose events the sink
// passes on to the output format: memory stays the same whatever the size of the input. A
// crawl file (.warc, .warc.gz) is read record by record, each HTML document in it scanned as
// a document of its own.

#include "EventFormat.h"
#include "InputList.h"
#include "LineTable.h"
#include "Options.h"
#include "OutputBuffer.h"
#include "core/LineEnds.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qzscan {

class TDocumentScan;

class TScanSession {
public:
  // BytesRead: shared by the sessions of a run, for the progress line.
  TScanSession(const TOptions& Options, TEventFormat& Format,
               std::atomic<std::uint64_t>& BytesRead);
  ~TScanSession();

  // Reads and scans Input; what went wrong goes to Messages, one line each, without the
  // program's name. TInterrupted, TStopped and TOutputFailed pass through.
  TFileStatus ScanFile(const TInput& Input, const TFileInfo& Info,
                       std::vector<std::string>& Messages);

  // Where messages go before the input's scan ends, a batch at a time, when an input has many
  // (a damaged crawl): they stream out in order instead of piling up.
  void SetMessageOutlet(std::function<void(std::vector<std::string>&)> Outlet) {
    FMessageOutlet = std::move(Outlet);
  }

  // A crawl read on this session's thread, its documents scanned on Threads - 1 more threads,
  // the output in record order byte for byte what one thread writes. Out: the buffer the
  // session's format writes to; MakeFormat: a format of the same kind over another buffer.
  void SetCrawlThreads(unsigned Threads, TOutputBuffer* Out,
                       std::function<std::unique_ptr<TEventFormat>(TOutputBuffer&)> MakeFormat);

  // Whether Path names a crawl file, by its name.
  [[nodiscard]] static bool IsWarcPath(const std::string& Path) noexcept;

private:
  TFileStatus ScanPlain(const std::string& Path, const TFileInfo& Info,
                        std::vector<std::string>& Messages);
  TFileStatus ScanWarc(const std::string& Path, const TFileInfo& Info,
                       std::vector<std::string>& Messages);
  // Ends Document's scan and tells the format; Name for the NUL message, Size: the bytes of
  // the input.
  TFileStatus EndDocument(TDocumentScan& Document, const std::string& Name, std::uint64_t Size,
                          double ReadSeconds, std::vector<std::string>& Messages);
  TFileStatus EndDocument(TDocumentScan& Document, const std::string& Name, double ReadSeconds,
                          std::vector<std::string>& Messages);

  const TOptions& FOptions;
  TEventFormat& FFormat;
  std::atomic<std::uint64_t>& FBytesRead;
  std::unique_ptr<char[]> FBuffer;
  // The text of a piece, for every document in turn: its memory is taken once.
  zan::TLineTextRoom FTextRoom;
  TLineTable FLineTable;
  std::function<void(std::vector<std::string>&)> FMessageOutlet;
  unsigned FCrawlThreads = 1;
  TOutputBuffer* FOut = nullptr;
  std::function<std::unique_ptr<TEventFormat>(TOutputBuffer&)> FMakeFormat;
};

} // namespace qzscan
