#pragma once

// The PACKAGEINFO resource: what a package requires and contains.
//   u32 package flags; u32 required count; per required package { u8 hash, name NUL };
//   u32 contained count; per unit { u8 unit flags, u8 hash, name NUL };
//   u8 hash, the package's own name NUL; zero bytes up to a multiple of four.

#include "ByteView.h"

#include "framework/runtime/PackageInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zan::inline ZAN_RT_NS::pkgfile {

// The runtime's decoding of PACKAGEINFO, for a file read from disk, with what it found after
// the package name.
struct TPackageInfo : zan::TPackageInfo {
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
