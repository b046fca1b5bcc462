#pragma once

// The type descriptions a package exports for the public types of its units
// ("qzReg.TTokenKind.TypeInfo", ...): what a host needs to show a type without the unit's
// source. A class's description also points to its TClassInfo with the published properties.

#include "../framework/TypeInfo.h"
#include "../text/Namespace.h"

#include <cstdint>

namespace zan::inline ZAN_RT_NS {

enum class TExportedTypeKind : std::uint8_t { Enumeration, Method, Class };

struct TExportedTypeInfo {
  TExportedTypeKind Kind;
  const char* Name;
  const char* UnitName;
  // The declaration as the unit writes it: the values of an enumeration, the parameters of
  // a method type, the parent of a class.
  const char* Declaration;
  std::uint32_t Size;      // bytes of a value of the type (a reference for a class)
  const TClassInfo* Class; // classes only
};

} // namespace zan::inline ZAN_RT_NS
