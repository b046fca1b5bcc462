#pragma once

// The body of an HTTP message as a client hands it on: the transfer coding "chunked" taken
// off, then each content coding (gzip, x-gzip, deflate, br) undone, in the reverse of the
// order the header lists them. A stream in bounded memory: each stage holds one buffer of
// its input, whatever the length of the body.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zan::warc {

// Where the body's bytes come from, as recorded: 0 at their end.
class TBodySource {
public:
  virtual ~TBodySource() = default;
  virtual std::size_t ReadBody(char* Buffer, std::size_t Size) = 0;
};

// A body that cannot be decoded: an unknown coding, a damaged chunk framing, damaged or
// cut-short compressed data.
struct THttpBodyError {
  std::string Reason;
};

class THttpBodyDecoder {
public:
  THttpBodyDecoder();
  ~THttpBodyDecoder();
  THttpBodyDecoder(const THttpBodyDecoder&) = delete;
  THttpBodyDecoder& operator=(const THttpBodyDecoder&) = delete;

  // A new body with these header values (each the values of all its lines, joined by ",").
  // Throws THttpBodyError for a coding that cannot be undone; the decoder then hands out
  // nothing.
  void Start(TBodySource& Source, std::string_view TransferEncoding,
             std::string_view ContentEncoding);
  // Up to Size decoded bytes; 0 at the end of the body. Throws THttpBodyError.
  std::size_t Read(char* Buffer, std::size_t Size);

  // Whether this build undoes the coding br.
  [[nodiscard]] static bool DecodesBrotli() noexcept;

  class TStage;

private:
  TBodySource* FSource = nullptr;
  std::vector<std::unique_ptr<TStage>> FStages; // the last one is read from
  bool FFailed = false;
};

} // namespace zan::warc
