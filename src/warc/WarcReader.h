#pragma once

// The records of a WARC file, one after the other: each record's header as fields, its block
// handed out in pieces. A damaged record is reported and reading goes on with the next
// record that can be found.
//
//   zan::warc::TWarcReader Reader("crawl.warc.gz");
//   zan::warc::TWarcRecord Record;
//   for (;;) {
//     try {
//       if (!Reader.Next(Record)) break;
//       while (std::size_t N = Reader.Read(Buffer, sizeof Buffer)) Use(Buffer, N);
//     } catch (const zan::warc::EWarcDamage& Damage) {
//       Report(Damage.what()); // Next goes on after the damaged record
//     }
//   }

#include "WarcError.h"
#include "WarcInput.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zan::warc {

struct TWarcRecord {
  std::uint64_t Offset = 0;                                // as EWarcDamage::Offset
  std::string Version;                                     // "WARC/1.0", "WARC/1.1"
  std::vector<std::pair<std::string, std::string>> Fields; // in file order, values trimmed
  std::uint64_t ContentLength = 0;

  // The first field of that name, compared without case; empty when there is none.
  [[nodiscard]] std::string_view Field(std::string_view Name) const noexcept;
  [[nodiscard]] std::string_view Type() const noexcept { return Field("WARC-Type"); }
  [[nodiscard]] std::string_view TargetUri() const noexcept { return Field("WARC-Target-URI"); }
};

class TWarcReader {
public:
  // Throws EWarcIoError when the file cannot be opened or read.
  explicit TWarcReader(const std::string& Path);

  [[nodiscard]] const std::string& Path() const noexcept { return FPath; }
  [[nodiscard]] bool Compressed() const noexcept { return FInput.Compressed(); }
  [[nodiscard]] std::uint64_t BytesInflated() const noexcept { return FInput.BytesInflated(); }

  // Reads the next record's header, after skipping what is left of the current record's
  // block. False at the end of the file. Throws EWarcDamage for a damaged record (the next
  // call goes on with the record after it) and EWarcIoError when the file cannot be read.
  bool Next(TWarcRecord& Record);

  // Up to Size bytes of the current record's block; 0 at its end. The call that would
  // return 0 checks the blank line that ends the record and throws EWarcDamage when the
  // file ends inside the block or the block does not end where Content-Length says.
  std::size_t Read(char* Buffer, std::size_t Size);
  // Bytes of the current block not read yet.
  [[nodiscard]] std::uint64_t Remaining() const noexcept { return FInBlock ? FRemaining : 0; }

  // A header line or the whole header longer than this is damage.
  static constexpr std::size_t MaxHeaderSize = 1024 * 1024;

private:
  enum class TLine { Read, End, TooLong };
  TLine ReadLine(std::string& Line);
  bool ReadHeader(TWarcRecord& Record);
  void FinishBlock();
  // Goes back to the damaged record and on to the next line that begins a record.
  bool FindNextRecord();
  [[noreturn]] void Damage(const std::string& Reason);

  std::string FPath;
  TWarcInput FInput;
  bool FInBlock = false;
  std::uint64_t FRemaining = 0;
  bool FResync = false;
  // Where the current (or damaged) record's first line begins: its offset for reports, and
  // the mark that resync goes back to without inflating a member from its start.
  TStreamPoint FRecordStart;
  TWarcInput::TMark FRecordMark;
  std::string FFoundLine; // a version line FindNextRecord read ahead
  TWarcInput::TMark FFoundMark;
  bool FHaveFound = false;
};

} // namespace zan::warc
