// The package unit (qz70 or qz60, after ZAN_PACKAGE_NAME): the library's entry point, its
// unit table and the exports through which the package loader starts and stops it.

#include "../framework/UnitCounter.h"
#include "../framework/runtime/FrameworkUnits.h"
#include "../framework/runtime/ModuleList.h"
#include "../framework/runtime/UnitTable.h"
#include "Export.h"

#include <array>
#include <cstddef>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

// The qzReg unit's initialization and finalization, exported by QzRegExports.cpp.
extern "C" void QzRegUnitInitialization() ZAN_EXPORT_AS("qzReg.Initialization");
extern "C" void QzRegUnitFinalization() ZAN_EXPORT_AS("qzReg.Finalization");

// The linker brackets the resource section with these; hidden, so each package sees its own.
extern "C" __attribute__((visibility("hidden"))) const std::byte __start_qzres[];
extern "C" __attribute__((visibility("hidden"))) const std::byte __stop_qzres[];

namespace zan::inline ZAN_RT_NS {

namespace {

// The module record lives from the entry point's start call to its stop call. The entry point
// runs from an ELF constructor, which may come before the dynamic initialization of this file,
// so the storage is constant-initialized and the record is made in it by the start call.
// (A TLibModule itself, with its strings, is not constant-initialized by every compiler.)
union TModuleStorage {
  constexpr TModuleStorage() noexcept : Unused() {}
  ~TModuleStorage() {}
  char Unused;
  TLibModule Module;
};
constinit TModuleStorage ThisModuleStorage;

// Routines for a unit without start code of its own: they keep its start counter only.
// SysInit is index 0; a framework unit I of the list has index I + 1.
template <std::size_t Index> struct TCounterOnlyUnit {
  static inline TUnitCounter Counter;
  static void Initialization() { (void)Counter.Initialize(); }
  static void Finalization() { (void)Counter.Finalize(); }
};

template <std::size_t Index> constexpr TUnitEntry FrameworkEntry() {
  constexpr TFrameworkUnit Unit = FrameworkUnits[Index];
  if constexpr (Unit.OwnStartCode)
    return {Unit.Initialization, Unit.Finalization};
  else
    return {&TCounterOnlyUnit<Index + 1>::Initialization,
            &TCounterOnlyUnit<Index + 1>::Finalization};
}

template <std::size_t... Index> constexpr auto MakeUnitTable(std::index_sequence<Index...>) {
  return std::array<TUnitEntry, sizeof...(Index) + 2>{{
      {&TCounterOnlyUnit<0>::Initialization, &TCounterOnlyUnit<0>::Finalization}, // SysInit
      FrameworkEntry<Index>()...,                         // System and the framework units
      {&QzRegUnitInitialization, &QzRegUnitFinalization}, // qzReg
  }};
}

constexpr auto Units = MakeUnitTable(std::make_index_sequence<FrameworkUnits.size()>());
static_assert(Units.size() == (RuntimeVersion == 70 ? 58 : 44));

constexpr TPackageInfoTable PackageInfoTable{static_cast<std::int32_t>(Units.size()), Units.data()};

} // namespace

} // namespace zan::inline ZAN_RT_NS

extern "C" {

// The entry point: the framework's start-up routine, called with reason 1 when the system
// loads the library and 0 when it unloads it. Records the instance handle and the module
// record; runs no unit code; always reports success.
ZAN_EXPORT int PackageEntryPoint(int Reason) ZAN_EXPORT_AS(ZAN_PACKAGE_NAME ".Initialization");
int PackageEntryPoint(int Reason) {
  using namespace zan;
  if (Reason == 1) {
    new (&ThisModuleStorage.Module) TLibModule();
    StartupModule(ThisModuleStorage.Module, &ThisModuleStorage, ZAN_PACKAGE_NAME,
                  std::span<const std::byte>(__start_qzres, __stop_qzres));
  } else if (Reason == 0) {
    ShutdownModule(ThisModuleStorage.Module);
    ThisModuleStorage.Module.~TLibModule();
  }
  return 1;
}

ZAN_EXPORT const zan::TPackageInfoTable* GetPackageInfoTable() {
  return &zan::PackageInfoTable;
}
static_assert(std::is_same_v<decltype(&GetPackageInfoTable), zan::TGetPackageInfoTableProc>,
              "the loader and qzpkg call GetPackageInfoTable through TGetPackageInfoTableProc");
ZAN_EXPORT const zan::TPackageInfoTable* PackageGetPackageInfoTable()
    ZAN_EXPORT_AS(ZAN_PACKAGE_NAME ".GetPackageInfoTable")
        __attribute__((alias("GetPackageInfoTable")));

// Starts the package: the runtime runs the unit table in order.
ZAN_EXPORT void Initialize() {
  zan::PackageLoad(&zan::PackageInfoTable, &zan::ThisModuleStorage.Module);
}
ZAN_EXPORT void PackagePackageLoad() ZAN_EXPORT_AS(ZAN_PACKAGE_NAME ".PackageLoad")
    __attribute__((alias("Initialize")));

// Stops the package: the runtime stops the started units in reverse order.
ZAN_EXPORT void Finalize() {
  zan::PackageUnload(&zan::PackageInfoTable, &zan::ThisModuleStorage.Module);
}
ZAN_EXPORT void PackagePackageUnload() ZAN_EXPORT_AS(ZAN_PACKAGE_NAME ".PackageUnload")
    __attribute__((alias("Finalize")));

} // extern "C"

namespace {
// The system calls these on load and unload of the library.
__attribute__((constructor)) void OnProcessAttach() {
  PackageEntryPoint(1);
}
__attribute__((destructor)) void OnProcessDetach() {
  PackageEntryPoint(0);
}
} // namespace
