#pragma once

// A package library read as a file: its bytes, its ELF headers and its resources, without
// loading it.

#include "ElfImage.h"
#include "ResourceSection.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zan::inline ZAN_RT_NS::pkgfile {

// Reads the whole file; throws EPackageFormatError naming the path and the system's reason
// when it cannot be read.
[[nodiscard]] std::vector<std::uint8_t> ReadWholeFile(const std::string& Path);
// Writes Bytes to Path, replacing it; throws with the system's reason.
void WriteWholeFile(const std::string& Path, const std::vector<std::uint8_t>& Bytes);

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
