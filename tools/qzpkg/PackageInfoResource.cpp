/*
 * Turns the PACKAGEINFO bytes of a package file into a structure, and flag values into readable
 * words. The runtime's own reader does the parsing; what it refuses is raised again through the
 * resource's view, and the bytes left after the package name are checked here. The two word
 * functions need only a flag value, not a decoded resource.
 */
#include "PackageInfoResource.h"

namespace zan::inline ZAN_RT_NS::pkgfile {

TPackageInfo DecodePackageInfo(const TByteView& Resource) {
  TPackageInfo Info;
  try {
    const std::span<const std::uint8_t> Bytes = Resource.Bytes();
    // Assigns only the base part of Info, so PaddingBytes keeps its zero for the count below.
    static_cast<zan::TPackageInfo&>(Info) = zan::ReadPackageInfo(std::as_bytes(Bytes));
  } catch (const zan::EResourceError& E) {
    Resource.Fail(E.what());
  }
  // The encoded size is the offset just after the package name: with 45 of 48 bytes used, offsets
  // 45 to 47 must be zero and PaddingBytes becomes 3.
  for (std::uint64_t At = EncodedPackageInfoSize(Info); At < Resource.Size(); ++At) {
    if (Resource.U8(At, "padding") != 0)
      Resource.Fail("non-zero byte after the package name at offset " + HexNumber(At));
    ++Info.PaddingBytes;
  }
  return Info;
}

std::vector<std::string> PackageFlagWords(std::uint32_t Flags) {
  std::vector<std::string> Words;
  if (Flags & pfNeverBuild) Words.emplace_back("never-build");
  const bool DesignOnly = Flags & pfDesignOnly;
  const bool RunOnly = Flags & pfRunOnly;
  if (DesignOnly && RunOnly)
    Words.emplace_back("design-time only and run-time only (contradictory)");
  else if (DesignOnly)
    Words.emplace_back("design-time only");
  else if (RunOnly)
    Words.emplace_back("run-time only");
  else
    Words.emplace_back("design-time and run-time");
  if (Flags & pfIgnoreDupUnits) Words.emplace_back("skip duplicate-unit check");
  // The shift brings the masked field down to bit 0: 0x0C000000 >> 26 is 3, and for the module
  // kind below 0x40000000 >> 30 is 1.
  const unsigned Producer = (Flags & pfProducerMask) >> 26;
  Words.push_back("producer code " + std::to_string(Producer) +
                  (Producer == 3 ? " (the framework's own compiler)" : ""));
  const unsigned Kind = (Flags & pfModuleKindMask) >> 30;
  Words.push_back("module kind " + std::to_string(Kind) + (Kind == 1 ? " (package library)" : ""));
  // Bits that none of the masks above cover are shown by value, so that a set bit is not dropped
  // silently.
  if (const std::uint32_t Reserved =
          Flags & ~(pfNeverBuild | pfDesignOnly | pfRunOnly | pfIgnoreDupUnits | pfProducerMask |
                    pfModuleKindMask))
    Words.push_back("reserved bits " + HexNumber(Reserved));
  return Words;
}

std::vector<std::string> UnitFlagWords(std::uint8_t Flags) {
  std::vector<std::string> Words;
  if (Flags & ufMainUnit) Words.emplace_back("main unit");
  if (Flags & ufPackageUnit) Words.emplace_back("package unit");
  if (Flags & ufWeakUnit) Words.emplace_back("weak package unit");
  if (Flags & ufOrgWeakUnit) Words.emplace_back("original weak package unit");
  if (Flags & ufImplicitUnit) Words.emplace_back("implicitly imported");
  if (const unsigned Rest = Flags & 0xe0u) Words.push_back("unknown bits " + HexNumber(Rest));
  if (Words.empty()) Words.emplace_back("none");
  return Words;
}

} // namespace zan::inline ZAN_RT_NS::pkgfile
