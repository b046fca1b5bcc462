#pragma once

// An input read in pieces: a file by its path, or standard input for "-". Nothing but the
// piece being read is held, so an input of any size, endless ones included, takes the same
// memory.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qzscan {

class TInputFile {
public:
  TInputFile() = default;
  ~TInputFile();
  TInputFile(const TInputFile&) = delete;
  TInputFile& operator=(const TInputFile&) = delete;

  // Opens Path ("-": standard input); false with Reason set when it cannot be read.
  [[nodiscard]] bool Open(const std::string& Path, std::string& Reason);
  // Reads up to Size bytes into Buffer; 0 at the end. -1 with Reason set on a read error.
  // Throws TInterrupted or TStopped when the run ends meanwhile.
  [[nodiscard]] std::ptrdiff_t Read(char* Buffer, std::size_t Size, std::string& Reason);
  // The bytes of the input, for one whose rest is not read: a regular file's size when it
  // was opened, else the bytes read (or those read, when the file grew meanwhile).
  [[nodiscard]] std::uint64_t Size() const noexcept;
  [[nodiscard]] std::uint64_t BytesRead() const noexcept { return FBytesRead; }
  void Close() noexcept;

private:
  int FFd = -1;
  bool FOwned = false;
  bool FRegular = false;
  bool FAtEnd = false;     // a regular file read to the size it had when opened, by a short read
  std::uint64_t FSize = 0; // a regular file's, when opened
  std::uint64_t FBytesRead = 0;
};

} // namespace qzscan
