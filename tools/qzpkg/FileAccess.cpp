#include "FileAccess.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zan::inline ZAN_RT_NS::pkgfile {

namespace {

// Closes the descriptor on every way out.
struct TDescriptor {
  int Fd = -1;
  ~TDescriptor() {
    if (Fd >= 0) ::close(Fd);
  }
};

const char* KindOf(mode_t Mode) {
  if (S_ISDIR(Mode)) return "a directory";
  if (S_ISFIFO(Mode)) return "a FIFO";
  if (S_ISCHR(Mode)) return "a character device";
  if (S_ISBLK(Mode)) return "a block device";
  if (S_ISSOCK(Mode)) return "a socket";
  return "a special file";
}

// Size is empty when only reading showed that the input passes the limit.
[[noreturn]] void TooLarge(const std::string& Path, std::string_view What, std::uint64_t Limit,
                           const std::string& Size) {
  throw EPackageFormatError(Path + ": cannot read: " + (Size.empty() ? "" : Size + ", ") +
                            "more than the limit of " + SizeText(Limit) + " for a " +
                            std::string(What));
}

// Reads Fd to its end, into Bytes, but never more than Limit + 1 bytes: one byte past the
// limit shows that the input is too large. False with errno set on a read error.
bool ReadUpTo(int Fd, std::uint64_t Limit, std::vector<std::uint8_t>& Bytes) {
  constexpr std::size_t Chunk = 1 << 16;
  for (;;) {
    const std::size_t Have = Bytes.size();
    const std::uint64_t Room = Limit + 1 - Have;
    if (Room == 0) return true;
    const std::size_t Want = Room < Chunk ? static_cast<std::size_t>(Room) : Chunk;
    Bytes.resize(Have + Want);
    const ssize_t Got = ::read(Fd, Bytes.data() + Have, Want);
    if (Got < 0) {
      Bytes.resize(Have);
      if (errno == EINTR) continue;
      return false;
    }
    Bytes.resize(Have + static_cast<std::size_t>(Got));
    if (Got == 0) return true;
  }
}

} // namespace

std::string SystemReason(int Error) {
  return std::strerror(Error);
}

std::string SizeText(std::uint64_t Bytes) {
  if (Bytes >= (std::uint64_t{1} << 20) && Bytes % (std::uint64_t{1} << 20) == 0)
    return std::to_string(Bytes >> 20) + " MiB";
  return std::to_string(Bytes) + (Bytes == 1 ? " byte" : " bytes");
}

std::vector<std::uint8_t> ReadRegularFile(const std::string& Path, std::uint64_t Limit,
                                          std::string_view What) {
  // Non-blocking, so that opening a FIFO does not wait for a writer; the check below refuses
  // it before anything is read.
  TDescriptor File{::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (File.Fd < 0) throw EPackageFormatError(Path + ": cannot open: " + SystemReason(errno));
  struct stat Status {};
  if (::fstat(File.Fd, &Status) != 0)
    throw EPackageFormatError(Path + ": cannot read: " + SystemReason(errno));
  if (!S_ISREG(Status.st_mode))
    throw EPackageFormatError(Path + ": cannot read: it is " + std::string(KindOf(Status.st_mode)) +
                              ", not a regular file");
  const auto Size = static_cast<std::uint64_t>(Status.st_size);
  if (Size > Limit) TooLarge(Path, What, Limit, SizeText(Size));
  std::vector<std::uint8_t> Bytes;
  Bytes.reserve(static_cast<std::size_t>(Size));
  if (!ReadUpTo(File.Fd, Limit, Bytes))
    throw EPackageFormatError(Path + ": cannot read: " + SystemReason(errno));
  if (Bytes.size() > Limit) TooLarge(Path, What, Limit, "");
  return Bytes;
}

std::vector<std::uint8_t> ReadStandardInput(std::uint64_t Limit, std::string_view What) {
  std::vector<std::uint8_t> Bytes;
  if (!ReadUpTo(STDIN_FILENO, Limit, Bytes))
    throw EPackageFormatError("standard input: cannot read: " + SystemReason(errno));
  if (Bytes.size() > Limit) TooLarge("standard input", What, Limit, "");
  return Bytes;
}

void WriteWholeFile(const std::string& Path, std::string_view Bytes) {
  TDescriptor File{::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  if (File.Fd < 0) throw EPackageFormatError(Path + ": cannot create: " + SystemReason(errno));
  for (std::size_t Done = 0; Done < Bytes.size();) {
    const ssize_t Put = ::write(File.Fd, Bytes.data() + Done, Bytes.size() - Done);
    if (Put < 0) {
      if (errno == EINTR) continue;
      throw EPackageFormatError(Path + ": cannot write: " + SystemReason(errno));
    }
    Done += static_cast<std::size_t>(Put);
  }
  const int Fd = File.Fd;
  File.Fd = -1;
  // A network or full file system may report the failure only now.
  if (::close(Fd) != 0) throw EPackageFormatError(Path + ": cannot write: " + SystemReason(errno));
}

void WriteWholeFile(const std::string& Path, const std::vector<std::uint8_t>& Bytes) {
  WriteWholeFile(Path, std::string_view(reinterpret_cast<const char*>(Bytes.data()), Bytes.size()));
}

} // namespace zan::inline ZAN_RT_NS::pkgfile
