#pragma once

// The PACKAGEINFO resource: what a package requires and contains.
//   u32 package flags; u32 required count; per required package { u8 hash, name NUL };
//   u32 contained count; per unit { u8 unit flags, u8 hash, name NUL };
//   u8 hash, the package's own name NUL; zero bytes up to a multiple of four.

#include "ByteView.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zan::inline ZAN_RT_NS::pkgfile {

// Package flag bits.
inline constexpr std::uint32_t PackageNeverBuild = 1u << 0;
inline constexpr std::uint32_t PackageDesignTimeOnly = 1u << 1;
inline constexpr std::uint32_t PackageRunTimeOnly = 1u << 2;
inline constexpr std::uint32_t PackageSkipDuplicateCheck = 1u << 3;
inline constexpr unsigned PackageProducerShift = 26;   // 2 bits
inline constexpr unsigned PackageModuleKindShift = 30; // 2 bits
inline constexpr std::uint32_t PackageReservedBits = 0x03fffff0u | 0x30000000u;

// Unit flag bits.
inline constexpr std::uint8_t UnitMain = 1u << 0;
inline constexpr std::uint8_t UnitPackage = 1u << 1;
inline constexpr std::uint8_t UnitWeakPackage = 1u << 2;
inline constexpr std::uint8_t UnitOriginalWeak = 1u << 3;
inline constexpr std::uint8_t UnitImplicitlyImported = 1u << 4;

struct TPackageName {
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
  std::vector<TPackageName> Requires;
  std::vector<TContainedUnit> Contains;
  TPackageName Package;
  std::size_t PaddingBytes = 0; // zero bytes after the package name
};

// Throws EPackageFormatError when a field lies outside the resource, a count cannot fit in
// it, or bytes other than the zero padding follow the package name.
[[nodiscard]] TPackageInfo DecodePackageInfo(const TByteView& Resource);

// "never-build, design-time and run-time, producer 3 (the framework's compiler), module kind
// 1 (package library)": every bit of the flags in words, reserved bits by value.
[[nodiscard]] std::vector<std::string> PackageFlagWords(std::uint32_t Flags);
// "main unit, package unit", or "none".
[[nodiscard]] std::vector<std::string> UnitFlagWords(std::uint8_t Flags);

} // namespace zan::inline ZAN_RT_NS::pkgfile
