#pragma once

// A bounds-checked view of little-endian bytes: every read says what it reads, and a read
// past the end raises EPackageFormatError naming that structure instead of touching memory
// outside the view.

#include "PackageFileError.h"

#include "framework/runtime/LittleEndian.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace zan::inline ZAN_RT_NS::pkgfile {

class TByteView {
public:
  TByteView() = default;
  TByteView(std::span<const std::uint8_t> ABytes, std::string AWhat)
      : FBytes(ABytes), FWhat(std::move(AWhat)) {}

  [[nodiscard]] std::size_t Size() const noexcept { return FBytes.size(); }
  [[nodiscard]] std::span<const std::uint8_t> Bytes() const noexcept { return FBytes; }
  [[nodiscard]] const std::string& What() const noexcept { return FWhat; }

  // True when Count bytes from Offset lie inside the view (no overflow for any input).
  [[nodiscard]] bool Contains(std::uint64_t Offset, std::uint64_t Count) const noexcept {
    return BytesInside(FBytes.size(), Offset, Count);
  }

  // Throws unless Count bytes from Offset lie inside the view; Field names what was read.
  void Require(std::uint64_t Offset, std::uint64_t Count, std::string_view Field) const;

  [[nodiscard]] std::uint8_t U8(std::uint64_t Offset, std::string_view Field) const {
    Require(Offset, 1, Field);
    return FBytes[Offset];
  }
  [[nodiscard]] std::uint16_t U16(std::uint64_t Offset, std::string_view Field) const {
    return Little<std::uint16_t>(Offset, Field);
  }
  [[nodiscard]] std::uint32_t U32(std::uint64_t Offset, std::string_view Field) const {
    return Little<std::uint32_t>(Offset, Field);
  }
  [[nodiscard]] std::uint64_t U64(std::uint64_t Offset, std::string_view Field) const {
    return Little<std::uint64_t>(Offset, Field);
  }

  // The bytes from Offset up to (not including) the next NUL; throws when no NUL follows
  // inside the view.
  [[nodiscard]] std::string_view CString(std::uint64_t Offset, std::string_view Field) const;

  // A part of this view; throws unless it lies wholly inside.
  [[nodiscard]] TByteView Sub(std::uint64_t Offset, std::uint64_t Count, std::string AWhat) const;

  // Raises EPackageFormatError with "<what>: <Message>".
  [[noreturn]] void Fail(std::string_view Message) const;

private:
  template <class T> [[nodiscard]] T Little(std::uint64_t Offset, std::string_view Field) const {
    Require(Offset, sizeof(T), Field);
    return LoadLittle<T>(std::as_bytes(FBytes), static_cast<std::size_t>(Offset));
  }

  std::span<const std::uint8_t> FBytes;
  std::string FWhat;
};

} // namespace zan::inline ZAN_RT_NS::pkgfile
