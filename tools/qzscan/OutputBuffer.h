#pragma once

// A large output buffer written to a file descriptor with write(2), so that an event costs a
// few copies into memory and not a library call. A failed write (a closed pipe, a full disk)
// is remembered, and TOutputFailed is thrown to end the scan that is producing output.

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

namespace qzscan {

class TOutputFailed : public std::exception {
public:
  [[nodiscard]] const char* what() const noexcept override { return "output failed"; }
};

class TOutputBuffer {
public:
  explicit TOutputBuffer(int Fd, std::size_t Capacity = std::size_t{1} << 20);
  TOutputBuffer(const TOutputBuffer&) = delete;
  TOutputBuffer& operator=(const TOutputBuffer&) = delete;

  void Append(std::string_view Bytes) {
    if (Bytes.size() > FCapacity - FUsed) return AppendSlow(Bytes);
    Bytes.copy(FData.data() + FUsed, Bytes.size());
    FUsed += Bytes.size();
  }
  void Append(char C) {
    if (FUsed == FCapacity) Flush();
    FData[FUsed++] = C;
  }
  void AppendUnsigned(unsigned long long Value);
  void AppendSigned(long long Value);

  // Room for at least N more bytes at Cursor(); Advance(K) then keeps K of them.
  char* Reserve(std::size_t N) {
    if (N > FCapacity - FUsed) Flush();
    if (N > FCapacity - FUsed) Grow(N);
    return FData.data() + FUsed;
  }
  void Advance(std::size_t K) noexcept { FUsed += K; }

  // Writes out what is buffered; throws TOutputFailed when the descriptor refuses it.
  void Flush();
  // errno of the failed write, 0 while every write succeeded.
  [[nodiscard]] int Error() const noexcept { return FError; }

private:
  void AppendSlow(std::string_view Bytes);
  void Grow(std::size_t N);

  int FFd;
  std::string FData;
  std::size_t FCapacity;
  std::size_t FUsed = 0;
  int FError = 0;
};

} // namespace qzscan
