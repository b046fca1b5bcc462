#include "PackageInfoResource.h"

namespace zan::inline ZAN_RT_NS::pkgfile {

namespace {

class TPackageInfoCursor {
public:
  explicit TPackageInfoCursor(const TByteView& AView) : FView(AView) {}

  std::uint8_t U8(std::string_view Field) { return FView.U8(FAt++, Field); }
  std::uint32_t U32(std::string_view Field) {
    const std::uint32_t V = FView.U32(FAt, Field);
    FAt += 4;
    return V;
  }
  std::string Name(std::string_view Field) {
    std::string N(FView.CString(FAt, Field));
    FAt += N.size() + 1;
    return N;
  }
  // A count of entries of at least MinEntrySize bytes each that cannot all fit is corrupt;
  // checking it first keeps a crafted count from reserving without bound.
  std::uint32_t Count(std::string_view Field, std::uint64_t MinEntrySize) {
    const std::uint32_t N = U32(Field);
    if (std::uint64_t{N} * MinEntrySize > FView.Size() - FAt)
      FView.Fail(std::string(Field) + " " + std::to_string(N) + " does not fit in the " +
                 std::to_string(FView.Size()) + " bytes");
    return N;
  }
  [[nodiscard]] std::uint64_t At() const noexcept { return FAt; }

private:
  const TByteView& FView;
  std::uint64_t FAt = 0;
};

} // namespace

TPackageInfo DecodePackageInfo(const TByteView& Resource) {
  TPackageInfoCursor C(Resource);
  TPackageInfo Info;
  Info.Flags = C.U32("package flags");
  const std::uint32_t Required = C.Count("number of required packages", 2);
  for (std::uint32_t I = 0; I < Required; ++I) {
    TPackageName P;
    P.Hash = C.U8("hash of required package");
    P.Name = C.Name("name of required package");
    Info.Requires.push_back(std::move(P));
  }
  const std::uint32_t Contained = C.Count("number of contained units", 3);
  for (std::uint32_t I = 0; I < Contained; ++I) {
    TContainedUnit U;
    U.Flags = C.U8("unit flags");
    U.Hash = C.U8("hash of unit");
    U.Name = C.Name("name of unit");
    Info.Contains.push_back(std::move(U));
  }
  Info.Package.Hash = C.U8("hash of package name");
  Info.Package.Name = C.Name("package name");
  for (std::uint64_t At = C.At(); At < Resource.Size(); ++At) {
    if (Resource.U8(At, "padding") != 0)
      Resource.Fail("non-zero byte after the package name at offset " + HexNumber(At));
    ++Info.PaddingBytes;
  }
  return Info;
}

std::vector<std::string> PackageFlagWords(std::uint32_t Flags) {
  std::vector<std::string> Words;
  if (Flags & PackageNeverBuild) Words.emplace_back("never-build");
  const bool DesignOnly = Flags & PackageDesignTimeOnly;
  const bool RunOnly = Flags & PackageRunTimeOnly;
  if (DesignOnly && RunOnly)
    Words.emplace_back("design-time only and run-time only (contradictory)");
  else if (DesignOnly)
    Words.emplace_back("design-time only");
  else if (RunOnly)
    Words.emplace_back("run-time only");
  else
    Words.emplace_back("design-time and run-time");
  if (Flags & PackageSkipDuplicateCheck) Words.emplace_back("skip duplicate-unit check");
  const unsigned Producer = (Flags >> PackageProducerShift) & 3;
  Words.push_back("producer code " + std::to_string(Producer) +
                  (Producer == 3 ? " (the framework's own compiler)" : ""));
  const unsigned Kind = (Flags >> PackageModuleKindShift) & 3;
  Words.push_back("module kind " + std::to_string(Kind) + (Kind == 1 ? " (package library)" : ""));
  if (const std::uint32_t Reserved = Flags & PackageReservedBits)
    Words.push_back("reserved bits " + HexNumber(Reserved));
  return Words;
}

std::vector<std::string> UnitFlagWords(std::uint8_t Flags) {
  std::vector<std::string> Words;
  if (Flags & UnitMain) Words.emplace_back("main unit");
  if (Flags & UnitPackage) Words.emplace_back("package unit");
  if (Flags & UnitWeakPackage) Words.emplace_back("weak package unit");
  if (Flags & UnitOriginalWeak) Words.emplace_back("original weak package unit");
  if (Flags & UnitImplicitlyImported) Words.emplace_back("implicitly imported");
  if (const unsigned Rest = Flags & 0xe0u) Words.push_back("unknown bits " + HexNumber(Rest));
  if (Words.empty()) Words.emplace_back("none");
  return Words;
}

} // namespace zan::inline ZAN_RT_NS::pkgfile
