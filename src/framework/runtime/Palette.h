#pragma once

// The component palette of the design-time host: pages, each with its component classes in
// the order they were registered.

#include "../../text/Namespace.h"
#include "../TypeInfo.h"

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zan::inline ZAN_RT_NS {

struct TPalettePage {
  std::string Name;
  std::vector<const TClassInfo*> Classes;
};

// Puts the classes on the page (created when new) in the given order and registers them in
// the class registry. A class already on the page stays where it is. Throws EComponentError
// for a null class or an empty page name, before anything changes.
void RegisterComponents(std::string_view Page, std::span<const TClassInfo* const> Classes);
void RegisterComponents(std::string_view Page, std::initializer_list<const TClassInfo*> Classes);

// The pages in the order they were created.
[[nodiscard]] std::vector<TPalettePage> PalettePages();
// The page of that name (case-insensitive), or an empty page when there is none.
[[nodiscard]] TPalettePage FindPalettePage(std::string_view Name);
// Removes the classes that live in the module with that instance handle from the palette
// (pages left empty disappear); the loader calls this before it unloads a package.
void UnregisterModuleComponents(void* Instance);
// Empties the palette (a host closing its design session).
void ClearPalette();

} // namespace zan::inline ZAN_RT_NS
