#include "InputFile.h"

#include "Interrupt.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qzscan {

namespace {

// Linux reads 128 KiB ahead of a sequential reader by itself.
constexpr std::uint64_t SequentialFrom = std::uint64_t{256} << 10;

} // namespace

TInputFile::~TInputFile() {
  Close();
}

void TInputFile::Close() noexcept {
  // Standard input is not owned, so it stays open for the process.
  if (FOwned && FFd >= 0) ::close(FFd);
  FFd = -1;
  FOwned = false;
}

bool TInputFile::Open(const std::string& Path, std::string& Reason) {
  Close();
  FBytesRead = 0;
  FSize = 0;
  FRegular = false;
  FAtEnd = false;
  if (Path == "-") {
    FFd = STDIN_FILENO;
  } else {
    FFd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (FFd < 0) {
      Reason = std::strerror(errno);
      return false;
    }
    FOwned = true;
  }
  struct stat Info {};
  if (::fstat(FFd, &Info) != 0) {
    Reason = std::strerror(errno);
    Close();
    return false;
  }
  if (S_ISDIR(Info.st_mode)) {
    Reason = std::strerror(EISDIR);
    Close();
    return false;
  }
  FRegular = S_ISREG(Info.st_mode);
  if (FRegular) FSize = static_cast<std::uint64_t>(Info.st_size);
#ifdef POSIX_FADV_SEQUENTIAL
  // Only a file larger than the system's own read-ahead gains by it: for a small one it is a
  // system call for nothing.
  if (FRegular && FSize > SequentialFrom) (void)::posix_fadvise(FFd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  return true;
}

std::uint64_t TInputFile::Size() const noexcept {
  return FSize > FBytesRead ? FSize : FBytesRead;
}

std::ptrdiff_t TInputFile::Read(char* Buffer, std::size_t Size, std::string& Reason) {
  ThrowIfStopped();
  // A short read of a regular file that reached the size it had when opened is its end: the
  // read that would say so is spared, one system call of the few a small file costs. Not for
  // a size of 0, which files made up by the kernel (in /proc) show whatever they hold.
  if (FAtEnd) return 0;
  for (;;) {
    const ssize_t N = ::read(FFd, Buffer, Size);
    if (N >= 0) {
      FBytesRead += static_cast<std::uint64_t>(N);
      FAtEnd = FRegular && FSize > 0 && N > 0 && static_cast<std::size_t>(N) < Size &&
               FBytesRead >= FSize;
      return N;
    }
    if (errno == EINTR) {
      // Another thread may have woken this one to end the run.
      ThrowIfStopped();
      continue;
    }
    Reason = std::strerror(errno);
    return -1;
  }
}

} // namespace qzscan
