#pragma once

// The bytes of a WARC file as one stream: read as they are from a plain file, or inflated
// gzip member by member from a compressed one (a file that begins with the gzip magic,
// whatever its name). Reading holds two fixed buffers and, for a compressed file, a copy of
// the inflater as it was before the buffer now handed out was inflated: a place marked in
// it can be gone back to by inflating at most one buffer again, never the member from its
// start.

#include "GzipInflater.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zan::warc {

// A place in the stream that can be returned to: in a plain file Member is the byte's offset
// and Skip is 0; in a compressed file Member is the offset of the gzip member the byte comes
// from and Skip the number of bytes inflated from that member before it.
struct TStreamPoint {
  std::uint64_t Member = 0;
  std::uint64_t Skip = 0;
};

// Compressed data that cannot be inflated (a damaged or truncated gzip member, or bytes that
// are no gzip member). Offset is the start of that member.
struct TInputDamage {
  std::uint64_t Offset;
  std::string Reason;
};

class TWarcInput {
public:
  struct TChunkStart;
  // A place to come back to: Point, and how to get there without inflating its member from
  // the start (the inflater before the buffer the place is in, and the bytes of that buffer
  // before it).
  struct TMark {
    TStreamPoint Point;
    std::shared_ptr<const TChunkStart> Chunk;
    std::uint64_t Skip = 0;
  };

  // Throws EWarcIoError when the file cannot be opened or read.
  explicit TWarcInput(std::string Path);
  ~TWarcInput();
  TWarcInput(const TWarcInput&) = delete;
  TWarcInput& operator=(const TWarcInput&) = delete;

  [[nodiscard]] bool Compressed() const noexcept { return FCompressed; }
  // Bytes inflated so far, going back included: what resync after damage costs.
  [[nodiscard]] std::uint64_t BytesInflated() const noexcept { return FInflated; }

  // Makes at least one byte available; false at the end of the file. Throws TInputDamage
  // when the member being inflated is damaged; the next call goes on at the next gzip
  // header found after that member's start.
  bool Fill();
  [[nodiscard]] const char* Data() const noexcept { return FOut.data() + FOutPos; }
  [[nodiscard]] std::size_t Available() const noexcept { return FOutLength - FOutPos; }
  void Consume(std::size_t Count) noexcept;

  // The place of the next byte; valid after Fill returned true.
  [[nodiscard]] TStreamPoint Tell() const noexcept;
  // The place Ahead bytes after the next one (Ahead < Available()); valid after Fill returned
  // true.
  [[nodiscard]] TMark MarkAt(std::size_t Ahead = 0) const;
  // Goes back to a marked place, or forward to one the mark's bytes were not read past yet.
  // Throws TInputDamage as Fill does.
  void Restore(const TMark& Mark);

private:
  bool FillPlain();
  bool FillCompressed();
  // Reads raw bytes from the file into the empty input buffer; false at its end.
  bool ReadRaw();
  void RestartRawAt(std::uint64_t Offset);
  // After damage: the next gzip header after the damaged member's start, or the end.
  void SkipDamagedMember();
  // Copies the inflater before it inflates the next buffer, for marks in that buffer.
  void KeepChunkStart();
  // Goes to a place Tell gave, inflating its member from the start.
  void Seek(const TStreamPoint& Point);
  void SkipForward(std::uint64_t Count);
  [[noreturn]] void ThrowIo(int Error) const;

  std::string FPath;
  int FFile = -1;
  bool FCompressed = false;

  std::vector<char> FRaw;
  std::uint64_t FRawOffset = 0; // file offset of FRaw[0]
  std::size_t FRawLength = 0;
  bool FRawEnd = false;

  std::vector<char> FOut;
  std::size_t FOutPos = 0, FOutLength = 0;
  std::uint64_t FOutOffset = 0; // plain: file offset of FOut[0]

  std::unique_ptr<TGzipInflater> FInflater;
  const unsigned char* FIn = nullptr; // the compressed bytes in FRaw not inflated yet
  std::size_t FInAvail = 0;
  std::uint64_t FMemberStart = 0;    // member the bytes in FOut come from
  std::uint64_t FMemberConsumed = 0; // bytes of that member consumed before FOut[FOutPos]
  bool FMemberDone = true;           // the next inflated byte starts a new member
  bool FBroken = false;              // the current member is damaged
  // The damage found after the bytes in FOut, reported once they are consumed.
  bool FDamagePending = false;
  std::string FPendingReason;
  std::shared_ptr<const TChunkStart> FChunk; // the inflater before FOut was inflated
  bool FEnd = false;                         // no gzip member after a damaged one
  std::uint64_t FInflated = 0;
  bool FOutFull = false; // the last inflate filled FOut: it may hold more without input
  // Copies of the inflater are kept only once a record begins inside a member (not at its
  // start): in a crawl of one member a record, going back is inflating a member from its start.
  mutable bool FWantChunkStarts = false;
};

} // namespace zan::warc
