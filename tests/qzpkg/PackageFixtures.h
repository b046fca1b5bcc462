#pragma once

// Builders of package files for the reader tests: a resource section in the qzres layout, the
// image and version resources it holds, and a minimal ELF shared object (32-bit or 64-bit)
// that carries the section and a dynamic symbol table.

#include <cstdint>
#include <string>
#include <vector>

namespace qzpkg_test {

using TBytes = std::vector<std::uint8_t>;

struct TFixtureResource {
  std::string Type;
  std::string Name;
  std::uint16_t Language = 0;
  TBytes Data;
};

TBytes BuildResourceSection(const std::vector<TFixtureResource>& Resources);

// A DIB (BITMAPINFOHEADER, 16-colour table, pixels) of Width x Height at 4 bits per pixel;
// for an icon image the header's height is doubled and the AND mask follows the pixels.
TBytes BuildDib4(int Width, int Height, bool IconImage);
// GRPICONDIR with one 32x32 16-colour entry naming icon 1 of ImageSize bytes.
TBytes BuildIconGroup(std::uint32_t ImageSize);
// VS_VERSIONINFO: version 1.0.0.0, 32-bit Windows, application, string table 041604E4 with
// FileVersion and ProductVersion, translation 0416/1252.
TBytes BuildVersionResource();
// The PACKAGEINFO of a package named Package that requires Requires (56 bytes for qz70).
TBytes BuildPackageInfo(const std::string& Package, const std::string& Requires);
TBytes Utf16Text(const std::string& Ascii); // with its NUL

// The resources a package carries (WithVersion: the version resource too).
std::vector<TFixtureResource> PackageResources(const std::string& Package, bool WithVersion);

struct TFixtureSymbol {
  std::string Name;
  bool Defined = true;
  bool Function = true;
};

// An ELF shared object with the sections .dynsym, .dynstr, qzres (when Resources is not
// empty) and .shstrtab, and its section table at the end of the file.
TBytes BuildElf(bool Is64Bit, const TBytes& ResourceSection,
                const std::vector<TFixtureSymbol>& Symbols);

// Offsets inside a fixture built by BuildElf, for targeted corruption.
std::uint64_t ElfSectionTableOffset(const TBytes& Elf, bool Is64Bit);

} // namespace qzpkg_test
