#include "OutputBuffer.h"

#include "Interrupt.h"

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
  if (FError != 0) throw TOutputFailed();
  FError = WriteFully(FFd, Bytes);
  if (FError != 0) throw TOutputFailed();
}

TOutputBuffer::TOutputBuffer(TOutputTarget* Target, std::size_t Capacity)
    : FTarget(Target), FData(Capacity, '\0'), FCapacity(Capacity) {}

void TOutputBuffer::AppendSlow(std::string_view Bytes) {
  Flush();
  if (Bytes.size() > FCapacity) Grow(Bytes.size());
  Bytes.copy(FData.data() + FUsed, Bytes.size());
  FUsed += Bytes.size();
}

void TOutputBuffer::Grow(std::size_t N) {
  FCapacity = FUsed + N;
  FData.resize(FCapacity);
}

void TOutputBuffer::AppendUnsigned(unsigned long long Value) {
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
  FUsed = 0;
  FTarget->Take(FData, Used);
}

} // namespace qzscan
