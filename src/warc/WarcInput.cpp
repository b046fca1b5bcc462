/*
 * Serves a file's bytes through one output buffer, FOut, which callers work through with Fill,
 * Data, Available and Consume. The constructor decides by the first two bytes whether FOut is
 * filled from the file directly or by inflating what ReadRaw puts in FRaw. For compressed input a
 * position is a member's file offset plus a count of inflated bytes, and a mark can add a copy of
 * the inflater to shorten the way back. After damage has been thrown, the next Fill looks for a
 * later gzip header.
 */
#include "WarcInput.h"

#include "WarcError.h"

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

struct TWarcInput::TChunkStart {
  std::unique_ptr<TGzipInflater> Inflater; // as it was before the buffer was inflated
  std::uint64_t RawOffset = 0;             // of the next compressed byte it takes
  std::uint64_t MemberStart = 0, MemberConsumed = 0;
  bool OutFull = false;
};

TWarcInput::TWarcInput(std::string Path)
    : FPath(std::move(Path)), FRaw(RawBufferSize), FOut(OutBufferSize) {
  do FFile = ::open(FPath.c_str(), O_RDONLY | O_CLOEXEC);
  while (FFile < 0 && errno == EINTR);
  if (FFile < 0) ThrowIo(errno);
  ReadRaw();
  FCompressed = FRawLength >= 2 && std::memcmp(FRaw.data(), GzipMagic, 2) == 0;
  if (FCompressed) {
    FInflater = TGzipInflater::Make();
    FIn = reinterpret_cast<const unsigned char*>(FRaw.data());
    FInAvail = FRawLength;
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
  // The old buffer must be used up by now: its length moves FRawOffset on to the file offset of
  // the bytes about to be read.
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

// Drops both buffers, so the next ReadRaw adds no old length to Offset. The member and inflater
// state is left to the caller.
void TWarcInput::RestartRawAt(std::uint64_t Offset) {
  if (::lseek(FFile, static_cast<off_t>(Offset), SEEK_SET) < 0) ThrowIo(errno);
  FRawOffset = Offset;
  FRawLength = 0;
  FRawEnd = false;
  FOutPos = FOutLength = 0;
  FIn = reinterpret_cast<const unsigned char*>(FRaw.data());
  FInAvail = 0;
}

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
  if (FDamagePending) {
    // The bytes inflated before the damage were handed out; now the damage.
    FDamagePending = false;
    FBroken = true;
    FOutPos = FOutLength = 0;
    throw TInputDamage{FMemberStart, std::move(FPendingReason)};
  }
  if (FBroken) SkipDamagedMember();
  // One pass can produce no output, as when the input so far held only a member's header, so it
  // repeats until there is some.
  while (FOutPos == FOutLength) {
    if (FEnd) return false;
    FOutPos = FOutLength = 0;
    if (FMemberDone) {
      // A member ended: the file ends here, or the next member begins.
      if (FInAvail == 0) {
        if (!ReadRaw()) return false;
        FIn = reinterpret_cast<const unsigned char*>(FRaw.data());
        FInAvail = FRawLength;
      }
      FInflater->Reset();
      // FRaw begins at FRawOffset: with 65536 there and FIn 100 bytes into it, the member starts
      // at 65636.
      FMemberStart =
          FRawOffset + static_cast<std::uint64_t>(reinterpret_cast<const char*>(FIn) - FRaw.data());
      FMemberConsumed = 0;
      FMemberDone = false;
      FOutFull = false;
    }
    // The inflater may hold output of input it has taken when the last call filled FOut.
    if (FInAvail == 0 && !FOutFull) {
      if (!ReadRaw()) {
        FBroken = true;
        throw TInputDamage{FMemberStart, "the file ends inside a gzip member"};
      }
      FIn = reinterpret_cast<const unsigned char*>(FRaw.data());
      FInAvail = FRawLength;
    }
    // The copy has to be made before Inflate moves FIn and the inflater on; an old copy would
    // belong to the buffer just used up.
    if (FWantChunkStarts)
      KeepChunkStart();
    else
      FChunk.reset();
    unsigned char* Out = reinterpret_cast<unsigned char*>(FOut.data());
    std::size_t Room = FOut.size();
    const TGzipInflater::TStatus Status = FInflater->Inflate(FIn, FInAvail, Out, Room);
    FOutLength = FOut.size() - Room;
    FOutFull = Room == 0;
    FInflated += FOutLength;
    if (Status == TGzipInflater::TStatus::MemberEnd) {
      // The next member waits until FOut is used up, so FOut holds bytes of one member and
      // FMemberStart is right for all of them.
      FMemberDone = true;
    } else if (Status == TGzipInflater::TStatus::Damaged) {
      std::string Reason = std::string("gzip data damaged (") + FInflater->Damage() + ")";
      if (FOutLength > 0) {
        // What came before the damage is good data: handed out first.
        FDamagePending = true;
        FPendingReason = std::move(Reason);
        return true;
      }
      FBroken = true;
      throw TInputDamage{FMemberStart, std::move(Reason)};
    }
  }
  return true;
}

// Shared ownership keeps the copy alive in marks after FChunk has moved on to a later buffer.
void TWarcInput::KeepChunkStart() {
  auto Chunk = std::make_shared<TChunkStart>();
  Chunk->Inflater = FInflater->Copy();
  Chunk->RawOffset =
      FRawOffset + static_cast<std::uint64_t>(reinterpret_cast<const char*>(FIn) - FRaw.data());
  Chunk->MemberStart = FMemberStart;
  Chunk->MemberConsumed = FMemberConsumed;
  Chunk->OutFull = FOutFull;
  FChunk = std::move(Chunk);
}

void TWarcInput::SkipDamagedMember() {
  FBroken = FOutFull = false;
  // One byte on, or the damaged member's own header would be found again.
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
    // The last two bytes can be the start of a three-byte magic. After a full second read Length
    // is 65538, so WindowOffset rises by 65536 and again names Window[0].
    Kept = std::min<std::size_t>(Length, 2);
    std::memmove(Window, Window + Length - Kept, Kept);
    WindowOffset += Length - Kept;
  }
  FEnd = true;
}

TStreamPoint TWarcInput::Tell() const noexcept {
  if (!FCompressed) return {FOutOffset + FOutPos, 0};
  return {FMemberStart, FMemberConsumed};
}

TWarcInput::TMark TWarcInput::MarkAt(std::size_t Ahead) const {
  if (!FCompressed) return {{FOutOffset + FOutPos + Ahead, 0}, nullptr, 0};
  // A place inside a member: from now on each buffer keeps its inflater's copy.
  if (FMemberConsumed + Ahead > 0) FWantChunkStarts = true;
  // FChunk is still null for the buffer in which the first such mark is made; Restore then
  // inflates from the member's start. The last value counts from the start of FOut, Point.Skip
  // from the start of the member.
  return {{FMemberStart, FMemberConsumed + Ahead}, FChunk, FOutPos + Ahead};
}

void TWarcInput::Restore(const TMark& Mark) {
  // A place in the buffer still held is gone back to without reading anything again.
  if (!FCompressed && Mark.Point.Member >= FOutOffset &&
      Mark.Point.Member < FOutOffset + FOutLength) {
    FOutPos = static_cast<std::size_t>(Mark.Point.Member - FOutOffset);
    return;
  }
  // The same chunk means FOut still holds the marked buffer.
  if (FCompressed && Mark.Chunk && Mark.Chunk == FChunk && !FBroken && Mark.Skip < FOutLength) {
    FOutPos = static_cast<std::size_t>(Mark.Skip);
    FMemberConsumed = Mark.Point.Skip;
    return;
  }
  if (!FCompressed || !Mark.Chunk) {
    Seek(Mark.Point);
    return;
  }
  const TChunkStart& Chunk = *Mark.Chunk;
  // Copied again so that the mark can be restored more than once.
  FInflater = Chunk.Inflater->Copy();
  RestartRawAt(Chunk.RawOffset);
  FMemberStart = Chunk.MemberStart;
  FMemberConsumed = Chunk.MemberConsumed;
  FMemberDone = false;
  // Without it Fill could ask for input while the inflater still holds output.
  FOutFull = Chunk.OutFull;
  FBroken = FEnd = FDamagePending = false;
  // Brings FMemberConsumed to the marked count: 262144 before the buffer and a Skip of 100 give
  // 262244.
  SkipForward(Mark.Skip);
}

void TWarcInput::Seek(const TStreamPoint& Point) {
  if (!FCompressed) {
    RestartRawAt(Point.Member);
    FOutOffset = Point.Member;
    FOutPos = FOutLength = 0;
    return;
  }
  FBroken = FEnd = FDamagePending = FOutFull = false;
  RestartRawAt(Point.Member);
  // Makes Fill reset the inflater and take Point.Member as the new FMemberStart.
  FMemberDone = true;
  SkipForward(Point.Skip);
}

// Ends early, without an error, when the stream does.
void TWarcInput::SkipForward(std::uint64_t Count) {
  while (Count > 0 && Fill()) {
    const std::size_t Step = static_cast<std::size_t>(std::min<std::uint64_t>(Count, Available()));
    Consume(Step);
    Count -= Step;
  }
}

} // namespace zan::warc
