#pragma once

// Resources of a loaded module: look-up by type and name in its resource section (the format
// and its reader are in ResourceSection.h).

#include "../../text/Namespace.h"
#include "ResourceSection.h"

#include <string_view>
#include <vector>

namespace zan::inline ZAN_RT_NS {

struct TLibModule;

// The resource of that type and name in a list (names compare case-insensitively, as resource
// names do), or null. Language -1 takes the first of any language.
[[nodiscard]] const TResource* FindResource(const std::vector<TResource>& Resources,
                                            std::string_view Type, std::string_view Name,
                                            int Language = -1);
// Looks up one resource of a loaded module; false when the module has none of that type and
// name. Throws EResourceError when the module's section is corrupt.
[[nodiscard]] bool FindModuleResource(const TLibModule& Module, std::string_view Type,
                                      std::string_view Name, TResource& Found, int Language = -1);

} // namespace zan::inline ZAN_RT_NS
