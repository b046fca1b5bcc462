#include "OutputBuffer.h"

#include <cerrno>
#include <charconv>
#include <unistd.h>

namespace qzscan {

TOutputBuffer::TOutputBuffer(int Fd, std::size_t Capacity)
    : FFd(Fd), FData(Capacity, '\0'), FCapacity(Capacity) {}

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
  if (FError != 0) throw TOutputFailed();
  std::size_t Done = 0;
  while (Done < FUsed) {
    const ssize_t N = ::write(FFd, FData.data() + Done, FUsed - Done);
    if (N < 0) {
      if (errno == EINTR) continue;
      FError = errno;
      FUsed = 0;
      throw TOutputFailed();
    }
    Done += static_cast<std::size_t>(N);
  }
  FUsed = 0;
}

} // namespace qzscan
