#pragma once

// The ways reading a WARC file fails: the file itself cannot be opened or read (nothing
// more can be read from it), or one record is damaged or its body cannot be decoded (the
// reader goes on with the records after it).

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zan::warc {

// The file cannot be opened or read. Error is the system's errno value.
class EWarcIoError : public std::runtime_error {
public:
  EWarcIoError(const std::string& Path, int Error);
  [[nodiscard]] const std::string& Path() const noexcept { return FPath; }
  [[nodiscard]] int Error() const noexcept { return FError; }

private:
  std::string FPath;
  int FError;
};

// A record that is not well formed, or whose compressed data is damaged. Offset is where the
// record begins in the file: its "WARC/" line in a plain file, the start of the gzip member
// that holds that line in a compressed one. what() reads
// "PATH: damaged record at offset N: REASON".
class EWarcDamage : public std::runtime_error {
public:
  EWarcDamage(const std::string& Path, std::uint64_t Offset, const std::string& Reason);
  [[nodiscard]] std::uint64_t Offset() const noexcept { return FOffset; }
  [[nodiscard]] const std::string& Reason() const noexcept { return FReason; }

protected:
  EWarcDamage(const std::string& Message, std::uint64_t Offset, std::string Reason, int);

private:
  std::uint64_t FOffset;
  std::string FReason;
};

// A document whose record is well formed but whose HTTP body cannot be decoded (an unknown
// coding, damaged chunks or compressed data) or is longer than the reader was told to take.
// Offset is the record's; what() reads "PATH: URI: REASON". The reader goes on with the next
// record.
class EWarcBodyError : public EWarcDamage {
public:
  EWarcBodyError(const std::string& Path, std::uint64_t Offset, const std::string& Uri,
                 const std::string& Reason);
  [[nodiscard]] const std::string& Uri() const noexcept { return FUri; }

private:
  std::string FUri;
};

} // namespace zan::warc
