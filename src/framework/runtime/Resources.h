#pragma once

// Resources of a module: the qzres section (format: magic "QZRS", u32 format 1, u32 count,
// count entries of 20 bytes {u32 typeOffset, u32 nameOffset, u16 language, u16 reserved,
// u32 dataOffset, u32 dataSize}, then strings and data; little-endian; offsets from the
// section start). Reading checks every offset and size against the section.

#include "../Exceptions.h"
#include "../Namespace.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zan::inline ZAN_RT_NS {

struct TLibModule;

// A resource section that is truncated or points outside itself.
class EResourceError : public Exception {
public:
  using Exception::Exception;
};

inline constexpr std::uint16_t LangNeutral = 0;
inline constexpr std::uint16_t LangPortugueseBrazil = 1046;

struct TResource {
  std::string Type; // "RCDATA", "BITMAP", "GROUP_ICON", "ICON", "VERSION"
  std::string Name;
  std::uint16_t Language = 0;
  std::span<const std::byte> Data; // a view into the section
};

// Every resource of a section image; throws EResourceError on any corruption.
[[nodiscard]] std::vector<TResource> ReadResourceSection(std::span<const std::byte> Section);

// The resource of that type and name in a list (names compare case-insensitively, as
// resource names do), or null. Language -1 takes the first of any language.
[[nodiscard]] const TResource* FindResource(const std::vector<TResource>& Resources,
                                            std::string_view Type, std::string_view Name,
                                            int Language = -1);
// Looks up one resource of a loaded module; false when the module has none of that type and
// name. Throws EResourceError when the module's section is corrupt.
[[nodiscard]] bool FindModuleResource(const TLibModule& Module, std::string_view Type,
                                      std::string_view Name, TResource& Found, int Language = -1);

} // namespace zan::inline ZAN_RT_NS
