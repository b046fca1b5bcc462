#pragma once

// The class registry: component classes by name, so that form reading can create a component
// from the class name it finds, through the class's virtual constructor.

#include "../../text/Namespace.h"
#include "../TypeInfo.h"

#include <string_view>
#include <vector>

namespace zan::inline ZAN_RT_NS {

// Registers a class; registering the same class again changes nothing. A different class
// under a name already taken throws EComponentError.
void RegisterClass(const TClassInfo& AClass);
void UnregisterClass(const TClassInfo& AClass);
// The registered class of that name, or null.
[[nodiscard]] const TClassInfo* FindClass(std::string_view AName) noexcept;
[[nodiscard]] std::vector<const TClassInfo*> RegisteredClasses();
// Drops every class that lives in the module with that instance handle (a package about to
// be unloaded).
void UnregisterModuleClasses(void* Instance);

// Creates a component of the named class with the given owner; throws EComponentError when
// the class is not registered or is not a component class.
[[nodiscard]] TComponent* CreateComponentByClassName(std::string_view AName, TComponent* AOwner);

} // namespace zan::inline ZAN_RT_NS
