/*
 * Reads a package file into memory, parses its ELF image and decodes the resource section at once,
 * so a damaged section fails in the constructor, while a missing one fails only when Resources is
 * called.
 */
#include "PackageFile.h"

namespace zan::inline ZAN_RT_NS::pkgfile {

// Members are initialised in declaration order, which must stay path, bytes, image, as each is
// built from the one before.
TPackageFile::TPackageFile(std::string APath)
    : FPath(std::move(APath)), FBytes(ReadRegularFile(FPath, MaxPackageFileSize, "package")),
      FImage(FBytes, FPath) {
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
