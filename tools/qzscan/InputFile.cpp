/*
 * Reads a named file, or standard input for "-", through one descriptor and counts the bytes
 * delivered. Open must succeed before Read, and it drops whatever was open before. System errors
 * come back as text in Reason, while a stopped run leaves Read through ThrowIfStopped.
 */
#include "InputFile.h"

#include "Interrupt.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qzscan {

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
  FRegular = false;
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
  // Opening a directory for reading succeeds, so it is refused here instead of at the first read.
  if (S_ISDIR(Info.st_mode)) {
    Reason = std::strerror(EISDIR);
    Close();
    return false;
  }
  FRegular = S_ISREG(Info.st_mode);
#ifdef POSIX_FADV_SEQUENTIAL
  if (FRegular) (void)::posix_fadvise(FFd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  return true;
}

std::uint64_t TInputFile::Size() const noexcept {
  struct stat Info {};
  // Asks again on each call, as the file may grow; with 100 bytes reported but 150 read, the
  // answer is 150.
  if (FRegular && ::fstat(FFd, &Info) == 0 && static_cast<std::uint64_t>(Info.st_size) > FBytesRead)
    return static_cast<std::uint64_t>(Info.st_size);
  return FBytesRead;
}

std::ptrdiff_t TInputFile::Read(char* Buffer, std::size_t Size, std::string& Reason) {
  ThrowIfStopped();
  for (;;) {
    const ssize_t N = ::read(FFd, Buffer, Size);
    if (N >= 0) {
      FBytesRead += static_cast<std::uint64_t>(N);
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
