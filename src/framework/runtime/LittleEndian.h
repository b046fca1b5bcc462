#pragma once

// Little-endian integers in byte buffers: the one reader and writer that every package file
// format (the resource section, PACKAGEINFO, the images and the version resource) and every
// tool that reads or writes them shares. Header only, so that each runtime version and each
// tool compiles it in with no library between them.

#include "../../text/Namespace.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zan::inline ZAN_RT_NS {

// True when Count bytes from Offset lie inside a buffer of Size bytes, for any inputs (no
// overflow).
[[nodiscard]] constexpr bool BytesInside(std::uint64_t Size, std::uint64_t Offset,
                                         std::uint64_t Count) noexcept {
  return Offset <= Size && Count <= Size - Offset;
}

// The unsigned integer of sizeof(T) bytes at Offset; the caller has checked that they lie
// inside Bytes (BytesInside).
template <std::unsigned_integral T>
[[nodiscard]] constexpr T LoadLittle(std::span<const std::byte> Bytes,
                                     std::size_t Offset) noexcept {
  T Value = 0;
  for (std::size_t I = sizeof(T); I-- > 0;)
    Value = static_cast<T>((Value << 8) | static_cast<T>(Bytes[Offset + I]));
  return Value;
}

// Appends Value as sizeof(T) little-endian bytes to a buffer of std::byte or std::uint8_t.
template <std::unsigned_integral T, class TBuffer>
constexpr void AppendLittle(TBuffer& Out, T Value) {
  using TElement = typename TBuffer::value_type;
  for (std::size_t I = 0; I < sizeof(T); ++I)
    Out.push_back(static_cast<TElement>((Value >> (8 * I)) & 0xFF));
}

// Overwrites sizeof(T) bytes at Offset (inside Out) with Value, little-endian.
template <std::unsigned_integral T, class TBuffer>
constexpr void StoreLittle(TBuffer& Out, std::size_t Offset, T Value) {
  using TElement = typename TBuffer::value_type;
  for (std::size_t I = 0; I < sizeof(T); ++I)
    Out[Offset + I] = static_cast<TElement>((Value >> (8 * I)) & 0xFF);
}

} // namespace zan::inline ZAN_RT_NS
