#pragma once

// A large output buffer, handed to its target in big pieces, so that an event costs a few
// copies into memory and not a library call. A target that cannot take a piece (a closed
// pipe, a full disk) throws TOutputFailed, which ends the scan that is producing output.

#include <cstddef>
#include <exception>
#include <memory>
#include <string_view>

namespace qzscan {

class TOutputFailed : public std::exception {
public:
  [[nodiscard]] const char* what() const noexcept override { return "output failed"; }
};

// Memory that output is made in: Size bytes at Data.
struct TOutputMemory {
  char* Data = nullptr;
  std::size_t Size = 0;
};

// Where the buffered bytes go.
class TOutputTarget {
public:
  virtual ~TOutputTarget() = default;
  // Takes all of Bytes, or throws TOutputFailed (or TInterrupted).
  virtual void Write(std::string_view Bytes) = 0;
  // Write for the first Used bytes of Memory. A target that keeps them may take Memory, when
  // it gave it out itself, and give other memory of the same size in exchange.
  virtual void Take(TOutputMemory& Memory, std::size_t Used) {
    Write(std::string_view(Memory.Data, Used));
  }
};

// Writes to a file descriptor with write(2); the errno of a failed write is kept.
class TFdTarget : public TOutputTarget {
public:
  explicit TFdTarget(int Fd) noexcept : FFd(Fd) {}
  void Write(std::string_view Bytes) override;
  [[nodiscard]] int Error() const noexcept { return FError; }

private:
  int FFd;
  int FError = 0;
};

// Writes all of Bytes to Fd, retrying after signals; returns 0 or the errno of the failure.
// A signal that asks the run to stop ends it with TInterrupted or TStopped.
[[nodiscard]] int WriteFully(int Fd, std::string_view Bytes);

class TOutputBuffer {
public:
  explicit TOutputBuffer(TOutputTarget* Target, std::size_t Capacity = std::size_t{1} << 20);
  // Buffers in Memory, which the target gave out and takes back in exchange for other memory;
  // the buffer never frees it.
  TOutputBuffer(TOutputTarget* Target, TOutputMemory Memory) noexcept;
  TOutputBuffer(const TOutputBuffer&) = delete;
  TOutputBuffer& operator=(const TOutputBuffer&) = delete;

  // The target of the next Flush; what is buffered goes there too.
  void SetTarget(TOutputTarget* Target) noexcept { FTarget = Target; }

  void Append(std::string_view Bytes) {
    if (Bytes.size() > FCapacity - FUsed) return AppendSlow(Bytes);
    Bytes.copy(FData + FUsed, Bytes.size());
    FUsed += Bytes.size();
  }
  void Append(char C) {
    if (FUsed == FCapacity) Flush();
    FData[FUsed++] = C;
  }
  void AppendUnsigned(unsigned long long Value);
  void AppendSigned(long long Value);

  // Room for at least N more bytes at the cursor; Advance(K) then keeps K of them.
  char* Reserve(std::size_t N) {
    if (N > FCapacity - FUsed) Flush();
    if (N > FCapacity - FUsed) Grow(N);
    return FData + FUsed;
  }
  void Advance(std::size_t K) noexcept { FUsed += K; }

  // Hands what is buffered to the target; TOutputFailed passes through, and what was
  // buffered is dropped.
  void Flush();
  // Drops what is buffered.
  void Discard() noexcept { FUsed = 0; }
  [[nodiscard]] std::size_t Buffered() const noexcept { return FUsed; }

private:
  void AppendSlow(std::string_view Bytes);
  void Grow(std::size_t N);

  TOutputTarget* FTarget;
  char* FData;
  std::size_t FCapacity;
  std::size_t FUsed = 0;
  std::unique_ptr<char[]> FOwned; // the memory, when the buffer took it from the heap
  // The target's memory, put aside while a piece larger than it is buffered in the heap.
  TOutputMemory FLent;
};

} // namespace qzscan
