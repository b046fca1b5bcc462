#pragma once

// The HTML documents of a WARC file: each "response" record whose HTTP message has the
// Content-Type text/html or application/xhtml+xml, with its HTTP header skipped, and each
// "resource" record whose own Content-Type is one of those. Other records are passed over.
// The body is handed out in pieces or whole; it is the message body as recorded (a body
// recorded with a transfer or content encoding is handed out encoded).

#include "WarcReader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zan::warc {

struct TWarcDocument {
  std::string Uri;          // WARC-Target-URI
  std::uint64_t Offset = 0; // the record's, as EWarcDamage::Offset
  std::string ContentType;  // as the HTTP header (or the resource record) gives it
};

class TWarcHtmlReader {
public:
  // Throws EWarcIoError when the file cannot be opened or read.
  explicit TWarcHtmlReader(const std::string& Path) : FRecords(Path) {}

  [[nodiscard]] const std::string& Path() const noexcept { return FRecords.Path(); }

  // The next HTML document; false at the end of the file. Throws as TWarcReader::Next, and
  // EWarcDamage for a response whose HTTP header is longer than MaxHttpHeaderSize; the next
  // call goes on after the record.
  bool Next(TWarcDocument& Document);
  // Up to Size bytes of the current document's body; 0 at its end (which is checked as
  // TWarcReader::Read checks it).
  std::size_t Read(char* Buffer, std::size_t Size);
  // The rest of the body.
  std::string ReadAll();

  // "text/html; charset=utf-8" and the like: the media type, without case, before any ';'.
  [[nodiscard]] static bool IsHtmlType(std::string_view ContentType) noexcept;

  static constexpr std::size_t MaxHttpHeaderSize = 1024 * 1024;

private:
  // Reads the HTTP header of a response block; false when the block is no HTTP response.
  bool ReadHttpHeader(std::string& ContentType);

  TWarcReader FRecords;
  TWarcRecord FRecord;
  std::string FAhead; // body bytes read with the HTTP header
  std::size_t FAheadPos = 0;
};

} // namespace zan::warc
