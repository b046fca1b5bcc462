#include "DescriptorOutput.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace zan::inline ZAN_RT_NS::pkgfile {

TDescriptorOutput::TDescriptorOutput(int AFd) : FFd(AFd) {
  setp(FBuffer.data(), FBuffer.data() + FBuffer.size());
}

TDescriptorOutput::~TDescriptorOutput() {
  (void)Flush();
}

bool TDescriptorOutput::WriteAll(const char* Data, std::size_t Size) {
  // After a failure nothing more is written: the output is lost already, and the first
  // reason is the one to report.
  if (FFirstError != 0) return false;
  while (Size > 0) {
    const ssize_t Put = ::write(FFd, Data, Size);
    if (Put < 0) {
      if (errno == EINTR) continue;
      FFirstError = errno;
      return false;
    }
    Data += Put;
    Size -= static_cast<std::size_t>(Put);
  }
  return true;
}

bool TDescriptorOutput::Flush() {
  const bool Ok = WriteAll(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  setp(FBuffer.data(), FBuffer.data() + FBuffer.size());
  return Ok;
}

TDescriptorOutput::int_type TDescriptorOutput::overflow(int_type C) {
  if (!Flush()) return traits_type::eof();
  if (traits_type::eq_int_type(C, traits_type::eof())) return traits_type::not_eof(C);
  *pptr() = traits_type::to_char_type(C);
  pbump(1);
  return C;
}

int TDescriptorOutput::sync() {
  return Flush() ? 0 : -1;
}

std::streamsize TDescriptorOutput::xsputn(const char* S, std::streamsize N) {
  const auto Size = static_cast<std::size_t>(N);
  if (Size <= static_cast<std::size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), S, Size);
    pbump(static_cast<int>(Size));
    return N;
  }
  // Larger than the room left: what is buffered goes first, then the block itself.
  if (!Flush() || !WriteAll(S, Size)) return 0;
  return N;
}

} // namespace zan::inline ZAN_RT_NS::pkgfile
