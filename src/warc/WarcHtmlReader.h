#pragma once

// The HTML documents of a WARC file: each "response" record whose HTTP message has the
// Content-Type text/html or application/xhtml+xml, with its HTTP header skipped, and each
// "resource" record whose own Content-Type is one of those. Other records are passed over.
// The body is handed out in pieces or whole, as an HTTP client hands it on: de-chunked and
// decoded (Transfer-Encoding chunked; Content-Encoding gzip, x-gzip, deflate, br), in bounded
// memory; a body that cannot be decoded is an EWarcBodyError for that document.

#include "HttpBody.h"
#include "WarcReader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zan::warc {

struct TWarcDocument {
  std::string Uri;          // WARC-Target-URI, without enclosing angle brackets
  std::uint64_t Offset = 0; // the record's, as EWarcDamage::Offset
  std::string ContentType;  // as the HTTP header (or the resource record) gives it
  // The codings undone, as the HTTP header gives them; empty for none.
  std::string TransferEncoding, ContentEncoding;
};

class TWarcHtmlReader : private TBodySource {
public:
  // Throws EWarcIoError when the file cannot be opened or read.
  explicit TWarcHtmlReader(const std::string& Path) : FRecords(Path) {}

  [[nodiscard]] const std::string& Path() const noexcept { return FRecords.Path(); }
  [[nodiscard]] const TWarcReader& Records() const noexcept { return FRecords; }

  // The next HTML document; false at the end of the file. Throws as TWarcReader::Next,
  // EWarcDamage for a response whose HTTP header is longer than MaxHttpHeaderSize and
  // EWarcBodyError for a coding that cannot be undone; the next call goes on after the
  // record.
  bool Next(TWarcDocument& Document);
  // Up to Size bytes of the current document's decoded body; 0 at its end (which is checked
  // as TWarcReader::Read checks it). Throws EWarcDamage as TWarcReader::Read, and
  // EWarcBodyError when the body cannot be decoded.
  std::size_t Read(char* Buffer, std::size_t Size);
  // The rest of the body, grown as its bytes come (never sized by what a header claims).
  // Throws as Read, and EWarcBodyError when the body is longer than Limit bytes.
  std::string ReadAll(std::size_t Limit = static_cast<std::size_t>(-1));

  // "text/html; charset=utf-8" and the like: the media type, without case, before any ';'.
  [[nodiscard]] static bool IsHtmlType(std::string_view ContentType) noexcept;

  static constexpr std::size_t MaxHttpHeaderSize = 1024 * 1024;

private:
  // Reads the HTTP header of a response block; false when the block is no HTTP response.
  bool ReadHttpHeader(TWarcDocument& Document);
  // The body as recorded: what was read with the HTTP header, then the rest of the block.
  std::size_t ReadBody(char* Buffer, std::size_t Size) override;
  [[noreturn]] void BodyError(const std::string& Reason) const;

  TWarcReader FRecords;
  TWarcRecord FRecord;
  std::string FUri;
  std::string FAhead; // body bytes read with the HTTP header
  std::size_t FAheadPos = 0;
  THttpBodyDecoder FDecoder;
  bool FDecoding = false;
};

} // namespace zan::warc
