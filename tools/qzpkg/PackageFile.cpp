#include "PackageFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace zan::inline ZAN_RT_NS::pkgfile {

std::vector<std::uint8_t> ReadWholeFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) throw EPackageFormatError(Path + ": cannot open: " + std::strerror(errno));
  std::vector<std::uint8_t> Bytes((std::istreambuf_iterator<char>(In)),
                                  std::istreambuf_iterator<char>());
  if (In.bad()) throw EPackageFormatError(Path + ": read error: " + std::strerror(errno));
  return Bytes;
}

void WriteWholeFile(const std::string& Path, const std::vector<std::uint8_t>& Bytes) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  if (!Out) throw EPackageFormatError(Path + ": cannot create: " + std::strerror(errno));
  Out.write(reinterpret_cast<const char*>(Bytes.data()),
            static_cast<std::streamsize>(Bytes.size()));
  Out.close();
  if (!Out) throw EPackageFormatError(Path + ": write error: " + std::strerror(errno));
}

TPackageFile::TPackageFile(std::string APath)
    : FPath(std::move(APath)), FBytes(ReadWholeFile(FPath)), FImage(FBytes, FPath) {
  if (const TElfSection* Section = FImage.FindSection(ResourceSectionName)) {
    FResources = DecodeResourceSection(FImage.SectionData(*Section));
    FHasResources = true;
  }
}

const std::vector<TResourceEntry>& TPackageFile::Resources() const {
  if (!FHasResources)
    throw EPackageFormatError(FPath + ": no resource section '" + std::string(ResourceSectionName) +
                              "' (not a package?)");
  return FResources;
}

} // namespace zan::inline ZAN_RT_NS::pkgfile
