#include "InputFile.h"

#include "Interrupt.h"

#include <cerrno>
#include <cstring>
#include <istream>
#include <new>
#include <streambuf>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qzscan {

namespace {

std::string SystemReason(int Error) {
  return std::strerror(Error);
}

// Reads a descriptor that may not be seekable (a pipe, a FIFO, a terminal) and stops at
// Limit + 1 bytes, so that an endless or oversized input does not fill the memory.
class TLimitedFdBuffer : public std::streambuf {
public:
  TLimitedFdBuffer(int Fd, std::uint64_t Limit) : FFd(Fd), FLimit(Limit), FBuffer(256 * 1024) {}

  [[nodiscard]] int Error() const noexcept { return FError; }
  [[nodiscard]] bool TooLarge() const noexcept { return FTooLarge; }
  [[nodiscard]] bool WasInterrupted() const noexcept { return FInterrupted; }
  [[nodiscard]] std::uint64_t Total() const noexcept { return FTotal; }

protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (FError != 0 || FTooLarge || FInterrupted) return traits_type::eof();
    if (Interrupted() || StopRequested()) {
      FInterrupted = true;
      return traits_type::eof();
    }
    for (;;) {
      const ssize_t N = ::read(FFd, FBuffer.data(), FBuffer.size());
      if (N < 0) {
        if (errno == EINTR) {
          if (Interrupted() || StopRequested()) {
            FInterrupted = true;
            return traits_type::eof();
          }
          continue;
        }
        FError = errno;
        return traits_type::eof();
      }
      if (N == 0) return traits_type::eof();
      FTotal += static_cast<std::uint64_t>(N);
      if (FTotal > FLimit) {
        FTooLarge = true;
        return traits_type::eof();
      }
      setg(FBuffer.data(), FBuffer.data(), FBuffer.data() + N);
      return traits_type::to_int_type(*gptr());
    }
  }

private:
  int FFd;
  std::uint64_t FLimit;
  std::vector<char> FBuffer;
  std::uint64_t FTotal = 0;
  int FError = 0;
  bool FTooLarge = false;
  bool FInterrupted = false;
};

class TFdCloser {
public:
  explicit TFdCloser(int Fd) noexcept : FFd(Fd) {}
  ~TFdCloser() {
    if (FFd > 2) ::close(FFd);
  }
  TFdCloser(const TFdCloser&) = delete;
  TFdCloser& operator=(const TFdCloser&) = delete;

private:
  int FFd;
};

TLoadResult LoadStream(int Fd, zan::TStrings& Lines, std::uint64_t Limit) {
  TLoadResult R;
  TLimitedFdBuffer Buffer(Fd, Limit);
  std::istream Stream(&Buffer);
  try {
    Lines.LoadFromStream(Stream);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& E) {
    if (Buffer.Error() == 0 && !Buffer.TooLarge() && !Buffer.WasInterrupted()) {
      R.Status = TLoadResult::CannotRead;
      R.Reason = E.what();
      return R;
    }
  }
  if (Buffer.WasInterrupted()) {
    ThrowIfStopped();
    throw TInterrupted();
  }
  R.Bytes = Buffer.Total();
  if (Buffer.Error() != 0) {
    R.Status = TLoadResult::CannotRead;
    R.Reason = SystemReason(Buffer.Error());
  } else if (Buffer.TooLarge()) {
    R.Status = TLoadResult::TooLarge;
  }
  if (R.Status != TLoadResult::Loaded) Lines.Clear();
  return R;
}

// The list's messages name the path ("cannot open 'PATH': REASON"); keep the reason only.
std::string ReasonOf(const std::exception& E, const std::string& Path) {
  const std::string_view What = E.what();
  const std::string Quoted = "'" + Path + "': ";
  const std::size_t At = What.find(Quoted);
  return std::string(At == std::string_view::npos ? What : What.substr(At + Quoted.size()));
}

} // namespace

TLoadResult LoadInput(const std::string& Path, zan::TStrings& Lines, std::uint64_t Limit) {
  TLoadResult R;
  if (Path == "-") return LoadStream(STDIN_FILENO, Lines, Limit);

  const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) {
    R.Status = TLoadResult::CannotRead;
    R.Reason = SystemReason(errno);
    return R;
  }
  TFdCloser Closer(Fd);
  struct stat Info {};
  if (::fstat(Fd, &Info) != 0) {
    R.Status = TLoadResult::CannotRead;
    R.Reason = SystemReason(errno);
    return R;
  }
  if (S_ISDIR(Info.st_mode)) {
    R.Status = TLoadResult::CannotRead;
    R.Reason = SystemReason(EISDIR);
    return R;
  }
  if (!S_ISREG(Info.st_mode)) return LoadStream(Fd, Lines, Limit); // a FIFO, a device

  const auto Size = static_cast<std::uint64_t>(Info.st_size);
  if (Size > Limit) {
    R.Status = TLoadResult::TooLarge;
    R.Bytes = Size;
    return R;
  }
  // The list's own file loading reads a regular file with its size known in advance.
  try {
    Lines.LoadFromFile(Path);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& E) {
    ThrowIfStopped();
    R.Status = TLoadResult::CannotRead;
    R.Reason = ReasonOf(E, Path);
    return R;
  }
  ThrowIfStopped();
  R.Bytes = Size;
  return R;
}

} // namespace qzscan
