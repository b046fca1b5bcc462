/*
 * Collects output in one block of memory and passes it to a target when the next piece does not
 * fit or a flush is asked for. The block is either the buffer's own heap memory or memory lent by
 * the target, which a flush may swap for another block. A piece larger than the block moves the
 * buffer to a bigger heap block, which for lent memory lasts until the next flush.
 */
#include "OutputBuffer.h"

#include "Interrupt.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <unistd.h>

namespace qzscan {

int WriteFully(int Fd, std::string_view Bytes) {
  std::size_t Done = 0;
  while (Done < Bytes.size()) {
    const ssize_t N = ::write(Fd, Bytes.data() + Done, Bytes.size() - Done);
    if (N < 0) {
      if (errno == EINTR) {
        // Throws when the run is to stop; after any other signal the same remaining bytes are
        // tried again.
        ThrowIfStopped();
        continue;
      }
      return errno;
    }
    Done += static_cast<std::size_t>(N);
  }
  return 0;
}

void TFdTarget::Write(std::string_view Bytes) {
  // The first error is final: later calls throw without writing.
  if (FError != 0) throw TOutputFailed();
  FError = WriteFully(FFd, Bytes);
  if (FError != 0) throw TOutputFailed();
}

// The memory is not cleared: its pages are faulted in as the output reaches them.
TOutputBuffer::TOutputBuffer(TOutputTarget* Target, std::size_t Capacity)
    : FTarget(Target), FData(nullptr), FCapacity(Capacity),
      FOwned(new char[Capacity > 0 ? Capacity : 1]) {
  FData = FOwned.get();
}

TOutputBuffer::TOutputBuffer(TOutputTarget* Target, TOutputMemory Memory) noexcept
    : FTarget(Target), FData(Memory.Data), FCapacity(Memory.Size), FLent(Memory) {}

void TOutputBuffer::AppendSlow(std::string_view Bytes) {
  Flush();
  // Flush left FUsed at 0, so with 256 KiB of capacity a 300 KiB piece gets a block of exactly 300
  // KiB.
  if (Bytes.size() > FCapacity) Grow(Bytes.size());
  Bytes.copy(FData + FUsed, Bytes.size());
  FUsed += Bytes.size();
}

void TOutputBuffer::Grow(std::size_t N) {
  const std::size_t Capacity = FUsed + N;
  std::unique_ptr<char[]> Memory(new char[Capacity]);
  // Copied before FOwned is replaced, since FData may point into the block that frees.
  std::copy(FData, FData + FUsed, Memory.get());
  FOwned = std::move(Memory);
  FData = FOwned.get();
  FCapacity = Capacity;
}

void TOutputBuffer::AppendUnsigned(unsigned long long Value) {
  // The largest 64-bit value, 18446744073709551615, has 20 digits.
  char* P = Reserve(20);
  Advance(static_cast<std::size_t>(std::to_chars(P, P + 20, Value).ptr - P));
}

void TOutputBuffer::AppendSigned(long long Value) {
  char* P = Reserve(21);
  Advance(static_cast<std::size_t>(std::to_chars(P, P + 21, Value).ptr - P));
}

void TOutputBuffer::Flush() {
  if (FUsed == 0) return;
  const std::size_t Used = FUsed;
  // Reset before the target is called, so that bytes it refuses by throwing are not sent again.
  FUsed = 0;
  if (FLent.Data != nullptr && FData != FLent.Data) {
    // A piece larger than the target's memory was buffered in the heap: the target copies
    // it, and the buffer goes back to the target's memory.
    struct TBack {
      TOutputBuffer& Buffer;
      // Runs on a throw too, and only after Write has finished reading the heap block.
      ~TBack() {
        Buffer.FOwned.reset();
        Buffer.FData = Buffer.FLent.Data;
        Buffer.FCapacity = Buffer.FLent.Size;
      }
    } Back{*this};
    FTarget->Write(std::string_view(FData, Used));
    return;
  }
  TOutputMemory Memory{FData, FCapacity};
  FTarget->Take(Memory, Used);
  FData = Memory.Data;
  FCapacity = Memory.Size;
  // Without this the next flush would mistake the exchanged block for a heap one and return to
  // memory already given away.
  if (FLent.Data != nullptr) FLent = Memory;
}

} // namespace qzscan
