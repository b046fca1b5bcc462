/*
 * Keeps a process-wide list of pointers to module records and a table of unload procedures.
 * StartupModule fills a record from what dladdr reports and lists it, the Find functions search
 * the list front to back, and ShutdownModule takes the record off again. The list holds bare
 * pointers, so a record must stay at its address until it is unregistered. No locking is done
 * here.
 */
#include "ModuleList.h"

#include <algorithm>
#include <map>
#include <utility>

#include <dlfcn.h>

namespace zan::inline ZAN_RT_NS {

namespace {

// Function-local, so that a package's start-up routine finds the list however the system
// orders the static initialization of the libraries.
// A package still loaded at exit detaches after the runtime's static destructors have run;
// its detach must then leave the destroyed list alone.
constinit bool ModuleListDestroyed = false;

struct TModuleListStore {
  std::vector<TLibModule*> List;
  // Sets a flag outside the object, since the flag must still be readable once the list is gone.
  ~TModuleListStore() { ModuleListDestroyed = true; }
};

std::vector<TLibModule*>& ModuleList() {
  static TModuleListStore Store;
  return Store.List;
}

struct TUnloadProcs {
  // Ids only count up, so a removed id is not handed out again, and the map's key order is the
  // order of registration.
  int NextId = 1;
  std::map<int, TModuleUnloadProc> Procs;
};

TUnloadProcs& UnloadProcs() {
  static TUnloadProcs Procs;
  return Procs;
}

// Folds only a to z, whatever the locale: "QZ70" equals "qz70", while other bytes must match
// exactly.
bool SameTextAscii(std::string_view A, std::string_view B) {
  auto Upper = [](char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; };
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(),
                                            [&](char X, char Y) { return Upper(X) == Upper(Y); });
}

} // namespace

void* InstanceOfAddress(const void* Address) noexcept {
  Dl_info Info{};
  if (Address == nullptr || dladdr(Address, &Info) == 0) return nullptr;
  return Info.dli_fbase;
}

void StartupModule(TLibModule& Module, const void* AddressInModule, std::string UnitName,
                   std::span<const std::byte> Resources) {
  Dl_info Info{};
  // When dladdr finds no library, Instance and FileName keep their earlier values and the record
  // is still listed.
  if (dladdr(AddressInModule, &Info) != 0) {
    Module.Instance = Info.dli_fbase;
    Module.FileName = Info.dli_fname != nullptr ? Info.dli_fname : "";
  }
  Module.UnitName = std::move(UnitName);
  Module.Resources = Resources;
  Module.StartedUnits = 0;
  Module.Started = false;
  RegisterModule(Module);
}

void ShutdownModule(TLibModule& Module) {
  UnregisterModule(Module);
  if (Module.ResInstance != nullptr) {
    dlclose(Module.ResInstance);
    Module.ResInstance = nullptr;
  }
}

void RegisterModule(TLibModule& Module) {
  auto& List = ModuleList();
  // Registering a listed record again changes nothing, so it keeps its place in load order.
  if (std::find(List.begin(), List.end(), &Module) == List.end()) List.push_back(&Module);
}

void UnregisterModule(TLibModule& Module) {
  if (ModuleListDestroyed) return;
  auto& List = ModuleList();
  List.erase(std::remove(List.begin(), List.end(), &Module), List.end());
}

std::vector<TLibModule*> LoadedModules() {
  return ModuleList();
}

TLibModule* FindModuleByInstance(const void* Instance) {
  if (Instance == nullptr) return nullptr;
  for (TLibModule* M : ModuleList())
    if (M->Instance == Instance) return M;
  return nullptr;
}

TLibModule* FindModuleByAddress(const void* Address) {
  return FindModuleByInstance(InstanceOfAddress(Address));
}

TLibModule* FindModuleByUnitName(std::string_view UnitName) {
  for (TLibModule* M : ModuleList())
    if (SameTextAscii(M->UnitName, UnitName)) return M;
  return nullptr;
}

int AddModuleUnloadProc(TModuleUnloadProc Proc) {
  auto& P = UnloadProcs();
  const int Id = P.NextId++;
  P.Procs.emplace(Id, std::move(Proc));
  return Id;
}

void RemoveModuleUnloadProc(int Id) {
  UnloadProcs().Procs.erase(Id);
}

void NotifyModuleUnload(void* Instance) {
  // A copy: a procedure may remove itself.
  auto Procs = UnloadProcs().Procs;
  // Because of the copy, a procedure removed during this loop still runs in it, and one added
  // waits for the next notification.
  for (auto& [Id, Proc] : Procs)
    if (Proc) Proc(Instance);
}

} // namespace zan::inline ZAN_RT_NS
