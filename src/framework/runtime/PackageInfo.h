#pragma once

// The PACKAGEINFO resource of a package: its flags, the packages it requires, the units it
// contains and its own name, each name with a one-byte hash. Layout (little-endian):
//   u32 flags; u32 required count; per required package: u8 hash, name NUL;
//   u32 contained count; per unit: u8 flags, u8 hash, name NUL;
//   u8 hash, the package's name NUL; zero bytes up to the next multiple of four.

#include "../Namespace.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zan::inline ZAN_RT_NS {

// Package flag bits.
inline constexpr std::uint32_t pfNeverBuild = 0x00000001;
inline constexpr std::uint32_t pfDesignOnly = 0x00000002;
inline constexpr std::uint32_t pfRunOnly = 0x00000004;
inline constexpr std::uint32_t pfIgnoreDupUnits = 0x00000008;
inline constexpr std::uint32_t pfProducerMask = 0x0C000000; // bits 26-27
inline constexpr std::uint32_t pfProducerOwnCompiler = 0x0C000000;
inline constexpr std::uint32_t pfModuleKindMask = 0xC0000000; // bits 30-31
inline constexpr std::uint32_t pfPackageLibrary = 0x40000000;

// Unit flag bits.
inline constexpr std::uint8_t ufMainUnit = 0x01;
inline constexpr std::uint8_t ufPackageUnit = 0x02;
inline constexpr std::uint8_t ufWeakUnit = 0x04;
inline constexpr std::uint8_t ufOrgWeakUnit = 0x08;
inline constexpr std::uint8_t ufImplicitUnit = 0x10;

// The one-byte hash of a unit or package name: FNV-1a (32-bit, offset basis 2166136261,
// prime 16777619) over the name's bytes upper-cased in ASCII, folded to one byte by XOR of
// the hash's four bytes. Case-insensitive, as unit names are.
[[nodiscard]] constexpr std::uint8_t PackageNameHash(std::string_view Name) noexcept {
  std::uint32_t H = 2166136261u;
  for (char C : Name) {
    auto B = static_cast<unsigned char>(C);
    if (B >= 'a' && B <= 'z') B = static_cast<unsigned char>(B - 'a' + 'A');
    H = (H ^ B) * 16777619u;
  }
  return static_cast<std::uint8_t>((H ^ (H >> 8) ^ (H >> 16) ^ (H >> 24)) & 0xFF);
}

struct TPackageInfoName {
  std::uint8_t Hash = 0;
  std::string Name;
};

struct TContainedUnit {
  std::uint8_t Flags = 0;
  std::uint8_t Hash = 0;
  std::string Name;
};

struct TPackageInfo {
  std::uint32_t Flags = 0;
  std::vector<TPackageInfoName> Requires;
  std::vector<TContainedUnit> Contains;
  TPackageInfoName Package;
};

// Decodes PACKAGEINFO; throws EResourceError (Resources.h) when it is truncated, a name
// runs past the end, or a count is larger than the bytes could hold.
[[nodiscard]] TPackageInfo ReadPackageInfo(std::span<const std::byte> Data);
// Encodes PACKAGEINFO in the layout above (what the package build puts in the resource).
[[nodiscard]] std::vector<std::byte> WritePackageInfo(const TPackageInfo& Info);

} // namespace zan::inline ZAN_RT_NS
