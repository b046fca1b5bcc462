#pragma once

// The version resource: a VS_VERSIONINFO block tree in UTF-16LE. Each block is
//   u16 length (with children), u16 value length (characters for text, bytes for binary),
//   u16 type (1 text, 0 binary), key (UTF-16, NUL), padding to 4, value, padding to 4,
//   children
// with alignment counted from the start of the resource. The root's value is the fixed part
// (VS_FIXEDFILEINFO); its children are StringFileInfo (string tables) and VarFileInfo
// (translations).

#include "ByteView.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zan::inline ZAN_RT_NS::pkgfile {

struct TVersionFixedInfo {
  std::array<std::uint16_t, 4> FileVersion{};
  std::array<std::uint16_t, 4> ProductVersion{};
  std::uint32_t StructVersion = 0;
  std::uint32_t FileFlagsMask = 0;
  std::uint32_t FileFlags = 0;
  std::uint32_t FileOS = 0;
  std::uint32_t FileType = 0;
  std::uint32_t FileSubtype = 0;
  std::uint64_t FileDate = 0;
};

struct TVersionStringTable {
  std::string Key; // language and code page in hex, "041604E4"
  std::vector<std::pair<std::string, std::string>> Strings;
};

struct TVersionInfo {
  bool HasFixedInfo = false;
  TVersionFixedInfo Fixed;
  std::vector<TVersionStringTable> StringTables;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> Translations; // language, code page
};

// Throws EPackageFormatError when a block's length, key or value leaves its parent, the root
// is not VS_VERSION_INFO, or the fixed part has the wrong signature.
[[nodiscard]] TVersionInfo DecodeVersionResource(const TByteView& Resource);

// "1.0.0.0"
[[nodiscard]] std::string VersionText(const std::array<std::uint16_t, 4>& Version);
// "32-bit Windows", "application", ... with the number for values without a name.
[[nodiscard]] std::string FileOSName(std::uint32_t OS);
[[nodiscard]] std::string FileTypeName(std::uint32_t Type);
// "none", or the flag names ("debug, prerelease").
[[nodiscard]] std::string FileFlagsText(std::uint32_t Flags);

} // namespace zan::inline ZAN_RT_NS::pkgfile
