#pragma once

// The runtime's list of loaded modules. A package's start-up routine (its ELF constructor)
// adds the package's module record when the system loads the library and removes it when
// the library is unloaded; the records belong to the packages.

#include "../../text/Namespace.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace zan::inline ZAN_RT_NS {

// The record of one loaded module.
struct TLibModule {
  // The instance handle: the load address of the library (as dladdr reports it).
  void* Instance = nullptr;
  // The library's file name as the system loaded it, and the package unit's name ("qz70").
  std::string FileName;
  std::string UnitName;
  // The module's resource section (qzres), empty when it has none.
  std::span<const std::byte> Resources;
  // A separate resource library loaded for the module (a dlopen handle), freed on detach.
  void* ResInstance = nullptr;
  // How many entries of its unit table PackageLoad started (0 when stopped).
  std::int32_t StartedUnits = 0;
  bool Started = false;
};

// The start-up routine of a package library: records the instance handle (the library that
// holds AddressInModule), the file name, the unit name and the resources, and adds the
// record to the list. Runs no unit code.
void StartupModule(TLibModule& Module, const void* AddressInModule, std::string UnitName,
                   std::span<const std::byte> Resources);
// Detach: removes the record from the list and frees a separate resource library.
void ShutdownModule(TLibModule& Module);

void RegisterModule(TLibModule& Module);
void UnregisterModule(TLibModule& Module);

// The loaded modules, in load order.
[[nodiscard]] std::vector<TLibModule*> LoadedModules();
// The module with that instance handle, the one that holds an address, or the one with that
// unit name (case-insensitive); null when none is listed.
[[nodiscard]] TLibModule* FindModuleByInstance(const void* Instance);
[[nodiscard]] TLibModule* FindModuleByAddress(const void* Address);
[[nodiscard]] TLibModule* FindModuleByUnitName(std::string_view UnitName);

// The instance handle of the library that holds Address (null when the system knows none).
[[nodiscard]] void* InstanceOfAddress(const void* Address) noexcept;

// Called with the instance handle of a package before the loader unloads it, so that the
// class registry and the palette drop what the package registered.
using TModuleUnloadProc = std::function<void(void* Instance)>;
int AddModuleUnloadProc(TModuleUnloadProc Proc);
void RemoveModuleUnloadProc(int Id);
void NotifyModuleUnload(void* Instance);

} // namespace zan::inline ZAN_RT_NS
