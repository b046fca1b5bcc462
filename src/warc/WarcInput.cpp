/*
 * Turns a file into a stream of plain bytes in FOut, which callers look at through Data and
 * Available and release with Consume. Fill does nothing while bytes are left; otherwise it reads
 * the file straight into FOut, or inflates into it from FRaw. FOut holds bytes of one gzip member
 * at a time, which is what lets Tell name a place by member and count. Damage is thrown once and
 * remembered in FBroken, and the following Fill searches for another member.
 */
#include "WarcInput.h"

#include "WarcError.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zan::warc {

namespace {
constexpr std::size_t RawBufferSize = 64 * 1024;
constexpr std::size_t OutBufferSize = 256 * 1024;
constexpr unsigned char GzipMagic[3] = {0x1f, 0x8b, 0x08}; // the two magic bytes, deflate
} // namespace

// One instance serves the whole file: inflateReset prepares it for each further member, so zlib's
// state is set up only once.
struct TWarcInput::TInflater {
  z_stream Stream{};
  TInflater() {
    // 16 + MAX_WBITS: a gzip header and trailer around each member.
    if (inflateInit2(&Stream, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~TInflater() { inflateEnd(&Stream); }
};

TWarcInput::TWarcInput(std::string Path)
    : FPath(std::move(Path)), FRaw(RawBufferSize), FOut(OutBufferSize) {
  do FFile = ::open(FPath.c_str(), O_RDONLY | O_CLOEXEC);
  while (FFile < 0 && errno == EINTR);
  if (FFile < 0) ThrowIo(errno);
  ReadRaw();
  // The length test keeps an empty or one-byte file from being compared with stale buffer content;
  // such a file is read as plain.
  FCompressed = FRawLength >= 2 && std::memcmp(FRaw.data(), GzipMagic, 2) == 0;
  if (FCompressed) {
    FInflater = std::make_unique<TInflater>();
    FInflater->Stream.next_in = reinterpret_cast<Bytef*>(FRaw.data());
    FInflater->Stream.avail_in = static_cast<uInt>(FRawLength);
  } else {
    // The plain stream reads into FOut directly; what was read so far moves there.
    std::memcpy(FOut.data(), FRaw.data(), FRawLength);
    FOutLength = FRawLength;
    FOutOffset = 0;
    FRawOffset = FRawLength;
    FRawLength = 0;
  }
}

TWarcInput::~TWarcInput() {
  if (FFile >= 0) ::close(FFile);
}

void TWarcInput::ThrowIo(int Error) const {
  throw EWarcIoError(FPath, Error);
}

bool TWarcInput::ReadRaw() {
  // The offset moves past the old bytes before their count is cleared, so FRawOffset stays the
  // file offset of FRaw[0].
  FRawOffset += FRawLength;
  FRawLength = 0;
  if (FRawEnd) return false;
  ssize_t Got;
  do Got = ::read(FFile, FRaw.data(), FRaw.size());
  while (Got < 0 && errno == EINTR);
  if (Got < 0) ThrowIo(errno);
  FRawLength = static_cast<std::size_t>(Got);
  if (Got == 0) FRawEnd = true;
  return Got > 0;
}

// Drops everything buffered from the old place, zlib's unread input included. FMemberDone is left
// to the caller, which must set it before inflating from here.
void TWarcInput::RestartRawAt(std::uint64_t Offset) {
  if (::lseek(FFile, static_cast<off_t>(Offset), SEEK_SET) < 0) ThrowIo(errno);
  FRawOffset = Offset;
  FRawLength = 0;
  FRawEnd = false;
  FOutPos = FOutLength = 0;
  if (FInflater) {
    FInflater->Stream.next_in = reinterpret_cast<Bytef*>(FRaw.data());
    FInflater->Stream.avail_in = 0;
  }
}

// Count must not exceed Available(). The second counter is what Tell reports as Skip.
void TWarcInput::Consume(std::size_t Count) noexcept {
  FOutPos += Count;
  FMemberConsumed += Count;
}

bool TWarcInput::Fill() {
  if (FOutPos < FOutLength) return true;
  return FCompressed ? FillCompressed() : FillPlain();
}

bool TWarcInput::FillPlain() {
  FOutOffset += FOutLength;
  FOutPos = FOutLength = 0;
  ssize_t Got;
  do Got = ::read(FFile, FOut.data(), FOut.size());
  while (Got < 0 && errno == EINTR);
  if (Got < 0) ThrowIo(errno);
  FOutLength = static_cast<std::size_t>(Got);
  return Got > 0;
}

bool TWarcInput::FillCompressed() {
  z_stream& Z = FInflater->Stream;
  if (FBroken) SkipDamagedMember();
  // One inflate call may yield no bytes, for example when it sees only a gzip header or an empty
  // member, so this repeats until there is output.
  while (FOutPos == FOutLength) {
    if (FEnd) return false;
    FOutPos = FOutLength = 0;
    if (FMemberDone) {
      // A member ended: the file ends here, or the next member begins.
      if (Z.avail_in == 0 && !ReadRaw()) return false;
      if (Z.avail_in == 0) {
        Z.next_in = reinterpret_cast<Bytef*>(FRaw.data());
        Z.avail_in = static_cast<uInt>(FRawLength);
      }
      inflateReset(&Z);
      // next_in may stand anywhere in the buffer: with FRawOffset 65536 and 100 bytes of FRaw
      // used, the member starts at 65636.
      FMemberStart =
          FRawOffset + static_cast<std::uint64_t>(reinterpret_cast<char*>(Z.next_in) - FRaw.data());
      FMemberConsumed = 0;
      FMemberDone = false;
    }
    if (Z.avail_in == 0) {
      if (!ReadRaw()) {
        FBroken = true;
        throw TInputDamage{FMemberStart, "the file ends inside a gzip member"};
      }
      Z.next_in = reinterpret_cast<Bytef*>(FRaw.data());
      Z.avail_in = static_cast<uInt>(FRawLength);
    }
    Z.next_out = reinterpret_cast<Bytef*>(FOut.data());
    Z.avail_out = static_cast<uInt>(FOut.size());
    const int Status = inflate(&Z, Z_NO_FLUSH);
    FOutLength = FOut.size() - Z.avail_out;
    if (Status == Z_STREAM_END) {
      FMemberDone = true;
    } else if (Status != Z_OK && Status != Z_BUF_ERROR) {
      FBroken = true;
      // Whatever this call inflated before the error is discarded, so no bytes of doubtful content
      // are available after the throw.
      FOutLength = 0;
      throw TInputDamage{FMemberStart, std::string("gzip data damaged (") +
                                           (Z.msg != nullptr ? Z.msg : "zlib error") + ")"};
    }
  }
  return true;
}

void TWarcInput::SkipDamagedMember() {
  FBroken = false;
  // Starting one byte on keeps the damaged member's own magic from being found again, so each
  // search moves forward.
  RestartRawAt(FMemberStart + 1);
  // The magic may straddle two reads: keep the last two bytes of each.
  std::vector<char> Buffer(RawBufferSize + 2);
  char* const Window = Buffer.data();
  std::size_t Kept = 0;
  std::uint64_t WindowOffset = FMemberStart + 1;
  while (ReadRaw()) {
    std::memcpy(Window + Kept, FRaw.data(), FRawLength);
    const std::size_t Length = Kept + FRawLength;
    const char* Found = static_cast<const char*>(
        memmem(Window, Length, reinterpret_cast<const char*>(GzipMagic), sizeof GzipMagic));
    if (Found != nullptr) {
      RestartRawAt(WindowOffset + static_cast<std::uint64_t>(Found - Window));
      FMemberDone = true;
      return;
    }
    // WindowOffset stays the file offset of Window[0]. If it is 1001 and 65536 bytes were
    // searched, two are kept and it becomes 66535; the next read starts at 66537 and lands just
    // behind them.
    Kept = std::min<std::size_t>(Length, 2);
    std::memmove(Window, Window + Length - Kept, Kept);
    WindowOffset += Length - Kept;
  }
  // From here Fill returns false until Seek clears the flag.
  FEnd = true;
}

TStreamPoint TWarcInput::Tell() const noexcept {
  if (!FCompressed) return {FOutOffset + FOutPos, 0};
  return {FMemberStart, FMemberConsumed};
}

void TWarcInput::Seek(const TStreamPoint& Point) {
  if (!FCompressed) {
    RestartRawAt(Point.Member);
    FOutOffset = Point.Member;
    FOutPos = FOutLength = 0;
    return;
  }
  // Both flags describe the place being left. With FBroken still set, Fill would search for
  // another member instead of inflating the one asked for.
  FBroken = false;
  FEnd = false;
  RestartRawAt(Point.Member);
  FMemberDone = true;
  // Inflating can only start at a member's beginning, so the bytes before the place are produced
  // again and thrown away: {5000, 300} inflates from offset 5000 and drops 300 bytes.
  std::uint64_t Skip = Point.Skip;
  while (Skip > 0 && Fill()) {
    const std::size_t Step = static_cast<std::size_t>(std::min<std::uint64_t>(Skip, Available()));
    Consume(Step);
    Skip -= Step;
  }
}

} // namespace zan::warc
