#pragma once

// An output stream buffer over a file descriptor (qzpkg's standard output) that keeps the
// reason of the first failed write, so that "qzpkg info x >/dev/full" can say "No space left
// on device" instead of only that writing failed.

#include "text/Namespace.h"

#include <array>
#include <streambuf>
#include <string>

namespace zan::inline ZAN_RT_NS::pkgfile {

class TDescriptorOutput : public std::streambuf {
public:
  explicit TDescriptorOutput(int AFd);
  TDescriptorOutput(const TDescriptorOutput&) = delete;
  TDescriptorOutput& operator=(const TDescriptorOutput&) = delete;
  ~TDescriptorOutput() override;

  // Writes what is buffered; false when this or an earlier write failed.
  bool Flush();
  // The errno of the first failed write, 0 when none failed.
  [[nodiscard]] int FirstError() const noexcept { return FFirstError; }

protected:
  int_type overflow(int_type C) override;
  int sync() override;
  std::streamsize xsputn(const char* S, std::streamsize N) override;

private:
  bool WriteAll(const char* Data, std::size_t Size);

  int FFd;
  int FFirstError = 0;
  std::array<char, 1 << 15> FBuffer{};
};

} // namespace zan::inline ZAN_RT_NS::pkgfile
