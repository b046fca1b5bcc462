/*
 * Runs a package's unit table forwards to start it and backwards to stop it, with the progress
 * kept in the module record. PackageLoad stores how many entries it passed, and PackageUnload
 * finalizes just that many. Both share one reverse loop, which also undoes a start that failed
 * midway.
 */
#include "UnitTable.h"

#include "ModuleList.h"

#include <exception>

namespace zan::inline ZAN_RT_NS {

namespace {

// A count of 0 with a null UnitInfo passes: an empty table is valid.
void CheckArguments(const TPackageInfoTable* Table, const TLibModule* Module, const char* What) {
  if (Table == nullptr) throw EPackageError(std::string(What) + ": no unit table");
  if (Module == nullptr) throw EPackageError(std::string(What) + ": no module record");
  if (Table->UnitCount < 0 || (Table->UnitCount > 0 && Table->UnitInfo == nullptr))
    throw EPackageError(std::string(What) + ": malformed unit table");
}

// Finalizes entries [0, Count) in reverse order; every one runs, the first exception is kept.
std::exception_ptr FinalizeUnits(const TPackageInfoTable& Table, std::int32_t Count) {
  std::exception_ptr First;
  for (std::int32_t I = Count; I-- > 0;) {
    try {
      if (Table.UnitInfo[I].Finalization != nullptr) Table.UnitInfo[I].Finalization();
    } catch (...) {
      if (!First) First = std::current_exception();
    }
  }
  return First;
}

} // namespace

void PackageLoad(const TPackageInfoTable* Table, TLibModule* Module) {
  CheckArguments(Table, Module, "PackageLoad");
  if (Module->Started)
    throw EPackageError("PackageLoad: the module '" + Module->FileName + "' is started already");
  // Advances only after an initialization returns: if entry 2 throws, Started is 2 and entries 1
  // and 0 are finalized.
  std::int32_t Started = 0;
  try {
    for (; Started < Table->UnitCount; ++Started)
      if (Table->UnitInfo[Started].Initialization != nullptr)
        Table->UnitInfo[Started].Initialization();
  } catch (...) {
    // The unit that threw counts as not started; the others stop again, newest first.
    (void)FinalizeUnits(*Table, Started);
    throw;
  }
  Module->StartedUnits = Started;
  Module->Started = true;
}

void PackageUnload(const TPackageInfoTable* Table, TLibModule* Module) {
  CheckArguments(Table, Module, "PackageUnload");
  if (!Module->Started) return;
  const std::int32_t Count = Module->StartedUnits;
  // Cleared before any finalization runs, so after one throws a second PackageUnload returns at
  // once instead of finalizing twice.
  Module->StartedUnits = 0;
  Module->Started = false;
  if (auto Failure = FinalizeUnits(*Table, Count)) std::rethrow_exception(Failure);
}

} // namespace zan::inline ZAN_RT_NS
