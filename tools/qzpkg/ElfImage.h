#pragma once

// Reads a package library as a file, without loading it: an ELF shared object, 32-bit or
// 64-bit, little-endian. Only what the package tools need: the section table (to find the
// resource section) and the dynamic symbol table (the exports). Every offset and size is
// checked against the file; a truncated or corrupt file raises EPackageFormatError.

#include "ByteView.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zan::inline ZAN_RT_NS::pkgfile {

struct TElfSection {
  std::string Name;
  std::uint32_t Type = 0;
  std::uint64_t Flags = 0;
  std::uint64_t Offset = 0;
  std::uint64_t Size = 0;
  std::uint32_t Link = 0;
  std::uint64_t EntrySize = 0;
};

// One defined, globally visible symbol of the dynamic symbol table.
struct TElfExport {
  std::string Name;
  std::uint8_t Type = 0;    // STT_FUNC = 2, STT_OBJECT = 1, ...
  std::uint8_t Binding = 0; // STB_GLOBAL = 1, STB_WEAK = 2
  std::uint64_t Value = 0;
  std::uint64_t Size = 0;
};

class TElfImage {
public:
  // Parses the headers of Bytes; the bytes must outlive the image. FileName only names the
  // file in error messages.
  TElfImage(std::span<const std::uint8_t> Bytes, std::string FileName);

  [[nodiscard]] bool Is64Bit() const noexcept { return F64; }
  [[nodiscard]] std::uint16_t Machine() const noexcept { return FMachine; }
  [[nodiscard]] std::uint16_t FileType() const noexcept { return FFileType; }
  [[nodiscard]] const std::vector<TElfSection>& Sections() const noexcept { return FSections; }
  [[nodiscard]] const TElfSection* FindSection(std::string_view Name) const noexcept;

  // The file bytes of a section; throws for a section without file contents.
  [[nodiscard]] TByteView SectionData(const TElfSection& Section) const;

  // The defined global and weak symbols of the dynamic symbol table, in table order; empty
  // when the file has none.
  [[nodiscard]] std::vector<TElfExport> Exports() const;

private:
  void ReadHeader();
  void ReadSections(std::uint64_t TableOffset, std::uint16_t EntrySize, std::uint64_t Count,
                    std::uint32_t NamesIndex);

  TByteView FFile;
  bool F64 = false;
  std::uint16_t FMachine = 0;
  std::uint16_t FFileType = 0;
  std::vector<TElfSection> FSections;
};

// Section types and flags the tools look at.
inline constexpr std::uint32_t ElfSectionNoBits = 8;
inline constexpr std::uint32_t ElfSectionDynSym = 11;
inline constexpr std::uint64_t ElfFlagAlloc = 2;
inline constexpr std::uint64_t ElfFlagWrite = 1;

// The name of a symbol type for listings: "function", "object", ...
[[nodiscard]] std::string_view ElfSymbolTypeName(std::uint8_t Type) noexcept;

} // namespace zan::inline ZAN_RT_NS::pkgfile
