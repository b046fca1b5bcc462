#pragma once

// The length of a package's unit table, which only its code knows: the library is loaded
// (dlopen, which runs its start-up routine but no unit code), its GetPackageInfoTable is
// called, and the library is unloaded again. The units are not started.

#include "framework/Namespace.h"

#include <cstdint>
#include <string>

namespace zan::inline ZAN_RT_NS::pkgfile {

// Throws zan::Exception with the loader's reason when the library cannot be loaded or has
// no GetPackageInfoTable export, or the table is null or has a negative count.
[[nodiscard]] std::int32_t ProbeUnitTableLength(const std::string& Path);

} // namespace zan::inline ZAN_RT_NS::pkgfile
