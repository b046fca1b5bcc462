#pragma once

// The resources of a package file: its qzres section read by the runtime's reader
// (framework/runtime/ResourceSection.h, which defines the layout) in its strict mode, with
// each resource's data as a view that names it in error messages.

#include "ByteView.h"

#include "framework/runtime/ResourceSection.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zan::inline ZAN_RT_NS::pkgfile {

using zan::ResourceSectionName;
inline constexpr std::uint16_t LanguageNeutral = LangNeutral;
inline constexpr std::uint16_t LanguagePortugueseBrazil = LangPortugueseBrazil;

struct TResourceEntry {
  std::string Type;
  std::string Name;
  std::uint16_t Language = 0;
  TByteView Data;
};

// Decodes a resource section strictly (TResourceCheck::Strict); throws EPackageFormatError,
// prefixed with what Section names, for anything the runtime's reader refuses.
[[nodiscard]] std::vector<TResourceEntry> DecodeResourceSection(const TByteView& Section);

// The first resource with this type and name (names compare case-insensitively, as resource
// names do), or null.
[[nodiscard]] const TResourceEntry* FindResource(const std::vector<TResourceEntry>& Resources,
                                                 std::string_view Type, std::string_view Name);

// "Portuguese (Brazil)" for 1046, "neutral" for 0, the number otherwise.
[[nodiscard]] std::string LanguageName(std::uint16_t Language);

} // namespace zan::inline ZAN_RT_NS::pkgfile
