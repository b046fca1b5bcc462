#pragma once

// The package loader: loads a package library by path and starts it, calls the Register
// procedures of its units, stops it and unloads it.

#include "../../text/Namespace.h"
#include "ModuleList.h"
#include "UnitTable.h"

#include <string>
#include <string_view>
#include <vector>

namespace zan::inline ZAN_RT_NS {

// Handle of a package loaded through LoadPackage.
struct TPackage;
using HPackage = TPackage*;

// Loads the library at FileName (dlopen), checks that it is a package (the exports
// Initialize, Finalize and GetPackageInfoTable and a module record added by its start-up
// routine) and calls its Initialize. Throws EPackageError, naming the file and the reason,
// when the file cannot be loaded, is no package, is loaded already, or fails to start; the
// library is then unloaded again.
[[nodiscard]] HPackage LoadPackage(const std::string& FileName);
// Calls Finalize, drops the package's classes from the class registry and the palette and
// unloads the library. A handle that is not loaded (never, or unloaded already) throws
// EPackageError.
void UnloadPackage(HPackage Package);

// Calls the Register procedure of every contained unit (in PACKAGEINFO order) that exports
// one under its unit-qualified name ("qzReg.Register"); returns how many were called.
int RegisterPackage(HPackage Package);

[[nodiscard]] bool IsPackageLoaded(HPackage Package) noexcept;
[[nodiscard]] std::vector<HPackage> LoadedPackages();
[[nodiscard]] TLibModule& PackageModule(HPackage Package);
[[nodiscard]] const std::string& PackageFileName(HPackage Package);
// The address of an export of the package (dlsym), or null.
[[nodiscard]] void* PackageExport(HPackage Package, const std::string& Name);
// The package's unit table, as its GetPackageInfoTable returns it.
[[nodiscard]] const TPackageInfoTable* PackageUnitTable(HPackage Package);

} // namespace zan::inline ZAN_RT_NS
