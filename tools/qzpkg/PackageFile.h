#pragma once

// A package library read as a file: its bytes, its ELF headers and its resources, without
// loading it, so that nothing of the file runs. The file must be a regular file of at most
// MaxPackageFileSize bytes.

#include "ElfImage.h"
#include "FileAccess.h"
#include "ResourceSection.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zan::inline ZAN_RT_NS::pkgfile {

class TPackageFile {
public:
  explicit TPackageFile(std::string APath);
  TPackageFile(const TPackageFile&) = delete;
  TPackageFile& operator=(const TPackageFile&) = delete;

  [[nodiscard]] const std::string& Path() const noexcept { return FPath; }
  [[nodiscard]] const TElfImage& Image() const noexcept { return FImage; }
  // The resources of the qzres section; throws when the file has none.
  [[nodiscard]] const std::vector<TResourceEntry>& Resources() const;
  [[nodiscard]] bool HasResources() const noexcept { return FHasResources; }

private:
  std::string FPath;
  std::vector<std::uint8_t> FBytes;
  TElfImage FImage;
  bool FHasResources = false;
  std::vector<TResourceEntry> FResources;
};

} // namespace zan::inline ZAN_RT_NS::pkgfile
