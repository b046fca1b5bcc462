#pragma once

// The resources of a package: the section "qzres" of its library. Layout, little-endian:
//   "QZRS", u32 format (1), u32 count, then count entries of 20 bytes
//   { u32 type offset, u32 name offset, u16 language, u16 reserved (0), u32 data offset,
//     u32 data size }
// where the offsets count from the section start and the names are NUL-terminated ASCII.
// Any offset or size outside the section is corruption.

#include "ByteView.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zan::inline ZAN_RT_NS::pkgfile {

inline constexpr std::string_view ResourceSectionName = "qzres";
inline constexpr std::uint16_t LanguageNeutral = 0;
inline constexpr std::uint16_t LanguagePortugueseBrazil = 1046;

struct TResourceEntry {
  std::string Type;
  std::string Name;
  std::uint16_t Language = 0;
  TByteView Data;
};

// Decodes a resource section; throws EPackageFormatError for anything out of bounds.
[[nodiscard]] std::vector<TResourceEntry> DecodeResourceSection(const TByteView& Section);

// The first resource with this type and name (names compare case-insensitively, as resource
// names do), or null.
[[nodiscard]] const TResourceEntry* FindResource(const std::vector<TResourceEntry>& Resources,
                                                 std::string_view Type, std::string_view Name);

// "Portuguese (Brazil)" for 1046, "neutral" for 0, the number otherwise.
[[nodiscard]] std::string LanguageName(std::uint16_t Language);

} // namespace zan::inline ZAN_RT_NS::pkgfile
