#pragma once

// The unit table of a package and the running of it: PackageLoad starts the units in table
// order, PackageUnload stops the units that were started, in reverse order.

#include "../../text/Namespace.h"
#include "../Exceptions.h"

#include <cstdint>

namespace zan::inline ZAN_RT_NS {

struct TLibModule;

using TUnitProc = void (*)();

// One unit: its initialization and its finalization. Either may be null (nothing to run).
struct TUnitEntry {
  TUnitProc Initialization = nullptr;
  TUnitProc Finalization = nullptr;
};

// The package's unit table, in start order. Every runtime version and every tool that reads a
// table (qzpkg info --load) compiles this one declaration, so they agree on its layout.
struct TPackageInfoTable {
  std::int32_t UnitCount = 0;
  const TUnitEntry* UnitInfo = nullptr;
};

// The export that hands out a package's unit table, and its type.
inline constexpr const char* GetPackageInfoTableExport = "GetPackageInfoTable";
using TGetPackageInfoTableProc = const TPackageInfoTable* (*)();

// A unit table that cannot be run: started twice, or a null table or module.
class EPackageError : public Exception {
public:
  using Exception::Exception;
};

// Runs the initializations of Table in order and records in Module how many ran. When one
// throws, the units already started are finalized in reverse order and the exception passes
// on. Starting a module that is started already throws EPackageError.
void PackageLoad(const TPackageInfoTable* Table, TLibModule* Module);
// Runs the finalizations of the units that PackageLoad started, in reverse order. Every
// finalization runs even when one throws; the first exception passes on afterwards. A module
// that is not started is left alone.
void PackageUnload(const TPackageInfoTable* Table, TLibModule* Module);

} // namespace zan::inline ZAN_RT_NS
