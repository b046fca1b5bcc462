#pragma once

// The PACKAGEINFO resource of a package: its flags, the packages it requires, the units it
// contains and its own name, each name with a one-byte hash. Layout (little-endian):
//   u32 flags; u32 required count; per required package: u8 hash, name NUL;
//   u32 contained count; per unit: u8 flags, u8 hash, name NUL;
//   u8 hash, the package's name NUL; zero bytes up to the next multiple of four.
// Header only, like the resource section that holds it (ResourceSection.h).

#include "../../text/Namespace.h"
#include "LittleEndian.h"
#include "ResourceSection.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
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

namespace package_info_detail {

class TReader {
public:
  explicit TReader(std::span<const std::byte> AData) : FData(AData) {}

  std::uint8_t U8(const char* What) {
    Need(1, What);
    return static_cast<std::uint8_t>(FData[FPos++]);
  }
  std::uint32_t U32(const char* What) {
    Need(4, What);
    const auto V = LoadLittle<std::uint32_t>(FData, FPos);
    FPos += 4;
    return V;
  }
  std::string Name(const char* What) {
    const auto* Begin = reinterpret_cast<const char*>(FData.data()) + FPos;
    const void* End = Left() == 0 ? nullptr : std::memchr(Begin, 0, Left());
    if (End == nullptr)
      throw EResourceError(std::string("PACKAGEINFO corrupt: the ") + What +
                           " runs past the end of the resource");
    std::string S(Begin, static_cast<const char*>(End));
    FPos += S.size() + 1;
    return S;
  }
  [[nodiscard]] std::size_t Left() const { return FData.size() - FPos; }
  [[nodiscard]] std::size_t Position() const { return FPos; }

private:
  void Need(std::size_t N, const char* What) const {
    if (Left() < N)
      throw EResourceError(std::string("PACKAGEINFO truncated: no room for the ") + What);
  }

  std::span<const std::byte> FData;
  std::size_t FPos = 0;
};

inline void PutName(std::vector<std::byte>& Out, const std::string& Name) {
  for (char C : Name) Out.push_back(static_cast<std::byte>(C));
  Out.push_back(std::byte{0});
}

} // namespace package_info_detail

// Decodes PACKAGEINFO; throws EResourceError when it is truncated, a name runs past the end,
// or a count is larger than the bytes could hold. Bytes after the package name are left to
// the caller (EncodedPackageInfoSize tells where they begin).
[[nodiscard]] inline TPackageInfo ReadPackageInfo(std::span<const std::byte> Data) {
  package_info_detail::TReader R(Data);
  TPackageInfo Info;
  Info.Flags = R.U32("package flags");
  const std::uint32_t Requires = R.U32("number of required packages");
  // Each entry takes two bytes at least: a hash and a NUL.
  if (Requires > R.Left() / 2)
    throw EResourceError("PACKAGEINFO corrupt: " + std::to_string(Requires) +
                         " required packages cannot fit");
  for (std::uint32_t I = 0; I < Requires; ++I) {
    TPackageInfoName N;
    N.Hash = R.U8("hash of a required package");
    N.Name = R.Name("name of a required package");
    Info.Requires.push_back(std::move(N));
  }
  const std::uint32_t Contains = R.U32("number of contained units");
  // Each entry takes three bytes at least: flags, a hash and a NUL.
  if (Contains > R.Left() / 3)
    throw EResourceError("PACKAGEINFO corrupt: " + std::to_string(Contains) +
                         " contained units cannot fit");
  for (std::uint32_t I = 0; I < Contains; ++I) {
    TContainedUnit U;
    U.Flags = R.U8("flags of a contained unit");
    U.Hash = R.U8("hash of a contained unit");
    U.Name = R.Name("name of a contained unit");
    Info.Contains.push_back(std::move(U));
  }
  Info.Package.Hash = R.U8("hash of the package name");
  Info.Package.Name = R.Name("package name");
  return Info;
}

// Bytes that the fields of Info take in the resource, padding not counted.
[[nodiscard]] inline std::uint64_t EncodedPackageInfoSize(const TPackageInfo& Info) {
  std::uint64_t Size = 4 + 4 + 4 + 1 + Info.Package.Name.size() + 1;
  for (const auto& P : Info.Requires) Size += 1 + P.Name.size() + 1;
  for (const auto& U : Info.Contains) Size += 2 + U.Name.size() + 1;
  return Size;
}

// Encodes PACKAGEINFO in the layout above (what the package build puts in the resource).
[[nodiscard]] inline std::vector<std::byte> WritePackageInfo(const TPackageInfo& Info) {
  using package_info_detail::PutName;
  std::vector<std::byte> Out;
  AppendLittle(Out, Info.Flags);
  AppendLittle(Out, static_cast<std::uint32_t>(Info.Requires.size()));
  for (const auto& R : Info.Requires) {
    Out.push_back(static_cast<std::byte>(R.Hash));
    PutName(Out, R.Name);
  }
  AppendLittle(Out, static_cast<std::uint32_t>(Info.Contains.size()));
  for (const auto& U : Info.Contains) {
    Out.push_back(static_cast<std::byte>(U.Flags));
    Out.push_back(static_cast<std::byte>(U.Hash));
    PutName(Out, U.Name);
  }
  Out.push_back(static_cast<std::byte>(Info.Package.Hash));
  PutName(Out, Info.Package.Name);
  while (Out.size() % 4 != 0) Out.push_back(std::byte{0});
  return Out;
}

} // namespace zan::inline ZAN_RT_NS
