#pragma once

// The length of a package's unit table, which only its code knows. Finding it loads the
// library (dlopen), and loading runs code of the file: its ELF constructors, the package's
// start-up routine among them, and those of the libraries it needs. Its units are not
// started; the library is unloaded again afterwards. Only `qzpkg info --load` does this.

#include "text/Namespace.h"

#include <cstdint>
#include <string>

namespace zan::inline ZAN_RT_NS::pkgfile {

// Throws zan::Exception with the reason alone (the caller names the path): the loader's
// message when the library cannot be loaded, no GetPackageInfoTable export, a null table or
// a negative count.
[[nodiscard]] std::int32_t ProbeUnitTableLength(const std::string& Path);

} // namespace zan::inline ZAN_RT_NS::pkgfile
