#pragma once

// Inflating gzip members one after another, with the library the build chose: ISA-L's
// streaming inflate where it was found (libisal-dev), zlib otherwise. Both give the same bytes
// and the same words for damage; an inflater can be copied, so that a place inside a member
// can be gone back to without inflating the member from its start.

#include <cstddef>
#include <memory>
#include <string>

namespace zan::warc {

class TGzipInflater {
public:
  enum class TStatus {
    Ok,        // progress, or nothing more without input or room
    MemberEnd, // the member's trailer was read and checked
    Damaged,   // Damage() says how
  };

  // The inflater this build uses; with ISA-L built in, ZAN_WARC_INFLATER=zlib in the
  // environment chooses zlib instead (so that one build tests both).
  [[nodiscard]] static std::unique_ptr<TGzipInflater> Make();
  // "ISA-L 2.30.0" or "zlib 1.2.13": what Make gives.
  [[nodiscard]] static std::string Name();

  virtual ~TGzipInflater() = default;
  // A new member begins.
  virtual void Reset() = 0;
  // Inflates from In (InAvail bytes) into Out (OutAvail bytes of room); advances all four.
  virtual TStatus Inflate(const unsigned char*& In, std::size_t& InAvail, unsigned char*& Out,
                          std::size_t& OutAvail) = 0;
  // After Damaged: "invalid deflate data", "not a gzip header", "CRC or length mismatch".
  [[nodiscard]] virtual const char* Damage() const noexcept = 0;
  // The inflater as it is now, to go on from later.
  [[nodiscard]] virtual std::unique_ptr<TGzipInflater> Copy() const = 0;
};

} // namespace zan::warc
