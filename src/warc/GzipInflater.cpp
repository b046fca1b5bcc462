/*
 * Turns gzip data into plain bytes one member at a time, through zlib or, where it is built in,
 * ISA-L, behind one interface. Make picks the library, and a caller then repeats Inflate until it
 * reports the end of the member or damage, with Reset before the next member. Each call lends the
 * caller's buffers to the library and moves the caller's pointers and counts by what was used.
 * Library-specific results are mapped to the shared statuses and damage words.
 */
#include "GzipInflater.h"

#include <zlib.h>

#if ZAN_WARC_ISAL
#include <isa-l.h>
#include <isa-l/igzip_lib.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace zan::warc {

namespace {

// The same words for the same damage, whichever library found it.
constexpr const char* BadHeader = "not a gzip header";
constexpr const char* BadCheck = "CRC or length mismatch";
constexpr const char* BadData = "invalid deflate data";

// Sizes given to the libraries fit their 32-bit counts.
constexpr std::size_t MaxStep = std::size_t{1} << 30;

class TZlibInflater final : public TGzipInflater {
public:
  TZlibInflater() {
    // 16 + MAX_WBITS: a gzip header and trailer around the member.
    if (inflateInit2(&FZ, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  // Gives the copy its own state and window, so each object can later call inflateEnd on what it
  // owns.
  TZlibInflater(const TZlibInflater& Other) : TGzipInflater() {
    // inflateCopy reads its source without changing it.
    if (inflateCopy(&FZ, const_cast<z_stream*>(&Other.FZ)) != Z_OK) throw std::bad_alloc();
  }
  TZlibInflater& operator=(const TZlibInflater&) = delete;
  ~TZlibInflater() override { inflateEnd(&FZ); }

  void Reset() override { inflateReset(&FZ); }

  TStatus Inflate(const unsigned char*& In, std::size_t& InAvail, unsigned char*& Out,
                  std::size_t& OutAvail) override {
    // With 3 GiB of room only 1 GiB is offered in this call; OutAvail keeps the rest for the next
    // one.
    const std::size_t InGiven = std::min(InAvail, MaxStep), OutGiven = std::min(OutAvail, MaxStep);
    FZ.next_in = const_cast<Bytef*>(In);
    FZ.avail_in = static_cast<uInt>(InGiven);
    FZ.next_out = Out;
    FZ.avail_out = static_cast<uInt>(OutGiven);
    const int Status = inflate(&FZ, Z_NO_FLUSH);
    // zlib leaves the unused count in avail_in: 100 bytes given and 40 left moves In by 60.
    In += InGiven - FZ.avail_in;
    InAvail -= InGiven - FZ.avail_in;
    Out += OutGiven - FZ.avail_out;
    OutAvail -= OutGiven - FZ.avail_out;
    switch (Status) {
    case Z_STREAM_END: return TStatus::MemberEnd;
    case Z_OK:
    // No progress was possible without more input or room; the stream stays usable, so this is not
    // damage.
    case Z_BUF_ERROR: return TStatus::Ok;
    case Z_MEM_ERROR: throw std::bad_alloc();
    default: break;
    }
    const char* Message = FZ.msg != nullptr ? FZ.msg : "";
    // The header test must come before the check test: zlib's "incorrect header check" contains
    // both words and means a bad header.
    if (std::strstr(Message, "header") != nullptr || std::strstr(Message, "method") != nullptr)
      FDamage = BadHeader;
    else if (std::strstr(Message, "check") != nullptr)
      FDamage = BadCheck;
    else
      FDamage = BadData;
    return TStatus::Damaged;
  }

  const char* Damage() const noexcept override { return FDamage; }
  std::unique_ptr<TGzipInflater> Copy() const override {
    return std::make_unique<TZlibInflater>(*this);
  }

private:
  // Zeroed, so that inflateInit2 finds null allocator hooks and uses zlib's default ones.
  z_stream FZ{};
  const char* FDamage = BadData;
};

#if ZAN_WARC_ISAL
class TIsalInflater final : public TGzipInflater {
public:
  TIsalInflater() : FState(std::make_unique<inflate_state>()) {
    isal_inflate_init(FState.get());
    FState->crc_flag = ISAL_GZIP; // the header parsed, the trailer's CRC checked
  }
  // The copied next_in and next_out still point into the other inflater's last buffers, but
  // Inflate sets both before decoding.
  TIsalInflater(const TIsalInflater& Other)
      : TGzipInflater(), FState(std::make_unique<inflate_state>(*Other.FState)),
        FDamage(Other.FDamage) {}
  TIsalInflater& operator=(const TIsalInflater&) = delete;

  void Reset() override {
    isal_inflate_reset(FState.get());
    // Set again so that the next member is also read with its gzip header and trailer.
    FState->crc_flag = ISAL_GZIP;
  }

  TStatus Inflate(const unsigned char*& In, std::size_t& InAvail, unsigned char*& Out,
                  std::size_t& OutAvail) override {
    inflate_state& S = *FState;
    const std::size_t InGiven = std::min(InAvail, MaxStep), OutGiven = std::min(OutAvail, MaxStep);
    S.next_in = const_cast<std::uint8_t*>(In);
    S.avail_in = static_cast<std::uint32_t>(InGiven);
    S.next_out = Out;
    S.avail_out = static_cast<std::uint32_t>(OutGiven);
    const int Status = isal_inflate(&S);
    In += InGiven - S.avail_in;
    InAvail -= InGiven - S.avail_in;
    Out += OutGiven - S.avail_out;
    OutAvail -= OutGiven - S.avail_out;
    // Only negative results are errors; running out of input or room gives zero or a positive one.
    if (Status < 0) {
      FDamage = Status == ISAL_INVALID_WRAPPER || Status == ISAL_UNSUPPORTED_METHOD ? BadHeader
                : Status == ISAL_INCORRECT_CHECKSUM                                 ? BadCheck
                                                                                    : BadData;
      return TStatus::Damaged;
    }
    // The return value does not tell the end of a member apart, so the block state is asked.
    if (S.block_state == ISAL_BLOCK_FINISH) return TStatus::MemberEnd;
    return TStatus::Ok;
  }

  const char* Damage() const noexcept override { return FDamage; }
  std::unique_ptr<TGzipInflater> Copy() const override {
    return std::make_unique<TIsalInflater>(*this);
  }

private:
  std::unique_ptr<inflate_state> FState; // large: on the heap
  const char* FDamage = BadData;
};
#endif

#if ZAN_WARC_ISAL
bool ZlibAsked() noexcept {
  const char* Asked = std::getenv("ZAN_WARC_INFLATER");
  return Asked != nullptr && std::strcmp(Asked, "zlib") == 0;
}
#endif

} // namespace

std::unique_ptr<TGzipInflater> TGzipInflater::Make() {
#if ZAN_WARC_ISAL
  // Read once, at the first call, so every inflater made in this process uses the same library.
  static const bool UseZlib = ZlibAsked();
  if (!UseZlib) return std::make_unique<TIsalInflater>();
#endif
  return std::make_unique<TZlibInflater>();
}

std::string TGzipInflater::Name() {
#if ZAN_WARC_ISAL
  if (!ZlibAsked())
    return "ISA-L " + std::to_string(ISAL_MAJOR_VERSION) + "." +
           std::to_string(ISAL_MINOR_VERSION) + "." + std::to_string(ISAL_PATCH_VERSION);
#endif
  return std::string("zlib ") + zlibVersion();
}

} // namespace zan::warc
