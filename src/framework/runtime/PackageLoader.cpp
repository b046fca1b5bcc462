/*
 * Keeps a process-wide list of package records and drives each library through dlopen, Initialize,
 * optional registration, Finalize and dlclose. A handle is the address of its record, and the
 * accessors pass through CheckLoaded before they touch the library. Loading adds a record only
 * once Initialize has returned, so a failed load leaves the list as it was. Unloading keeps the
 * record but clears its Loaded flag. The list has no lock of its own, so callers on several
 * threads must serialise their calls.
 */
#include "PackageLoader.h"

#include "PackageInfo.h"
#include "Resources.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include <dlfcn.h>
#include <link.h>

namespace zan::inline ZAN_RT_NS {

using TInitializeProc = void (*)();

struct TPackage {
  std::string FileName;
  std::string CanonicalName;
  void* Handle = nullptr;
  TLibModule* Module = nullptr;
  // This and the table procedure point into the library's code, so they may be called only while
  // Loaded is true.
  TInitializeProc Finalize = nullptr;
  TGetPackageInfoTableProc GetPackageInfoTable = nullptr;
  bool Loaded = false;
};

namespace {

// Every package ever loaded; unloaded ones stay as tombstones so that a stale handle is
// recognised as unloaded and never mistaken for a newer package at the same address.
std::vector<std::unique_ptr<TPackage>>& Packages() {
  // The vector may move its elements as it grows, but the records stay put behind unique_ptr,
  // which keeps handles valid.
  static std::vector<std::unique_ptr<TPackage>> List;
  return List;
}

std::string Canonical(const std::string& FileName) {
  std::error_code Ec;
  // Part of the path need not exist. dlopen searches library directories for a name without a
  // slash, while this resolves it against the current directory, so LoadPackage compares handles
  // as well.
  auto P = std::filesystem::weakly_canonical(std::filesystem::absolute(FileName, Ec), Ec);
  return Ec ? FileName : P.string();
}

std::string DlError() {
  // dlerror clears the message as it returns it, so it is read once, straight after the failed
  // call.
  const char* E = dlerror();
  return E != nullptr ? E : "unknown reason";
}

// The file name of the library behind a dlopen handle.
std::string HandleFileName(void* Handle) {
  link_map* Map = nullptr;
  if (dlinfo(Handle, RTLD_DI_LINKMAP, &Map) != 0 || Map == nullptr || Map->l_name == nullptr)
    return {};
  return Map->l_name;
}

// dlsym searches the library's dependencies too; only a symbol defined in the library itself
// counts as its export.
void* OwnExport(void* Handle, const std::string& Name) {
  void* Sym = dlsym(Handle, Name.c_str());
  if (Sym == nullptr) return nullptr;
  Dl_info Info{};
  if (dladdr(Sym, &Info) == 0 || Info.dli_fname == nullptr) return nullptr;
  std::error_code Ec;
  const auto Own = HandleFileName(Handle);
  // The loader may know one file under two spellings, so unequal strings still get a file
  // comparison. If that fails with an error, equivalent yields false and the symbol counts as
  // foreign.
  if (Own != Info.dli_fname && !std::filesystem::equivalent(Own, Info.dli_fname, Ec))
    return nullptr;
  return Sym;
}

// A null Handle means a search by name alone. Unloaded records are skipped, which lets the same
// file be loaded again under a new record.
TPackage* FindLoaded(const std::string& CanonicalName, void* Handle) {
  for (auto& P : Packages())
    if (P->Loaded && (P->CanonicalName == CanonicalName || (Handle && P->Handle == Handle)))
      return P.get();
  return nullptr;
}

TPackage& CheckLoaded(HPackage Package, const char* What) {
  if (!IsPackageLoaded(Package))
    throw EPackageError(std::string(What) + ": " +
                        (Package != nullptr && !Package->FileName.empty()
                             ? "the package '" + Package->FileName + "' is not loaded"
                             : std::string("no loaded package has this handle")));
  return *Package;
}

} // namespace

bool IsPackageLoaded(HPackage Package) noexcept {
  if (Package == nullptr) return false;
  // The handle is only compared with known addresses, not dereferenced, until a match is found.
  for (const auto& P : Packages())
    if (P.get() == Package) return P->Loaded;
  return false;
}

HPackage LoadPackage(const std::string& FileName) {
  const std::string Name = Canonical(FileName);
  if (FindLoaded(Name, nullptr) != nullptr)
    throw EPackageError("Cannot load package '" + FileName + "': it is loaded already");

  // RTLD_NOW makes unresolved symbols fail here and not in the middle of a later call; RTLD_LOCAL
  // keeps the package's symbols out of the look-up of libraries loaded afterwards.
  void* Handle = dlopen(FileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (Handle == nullptr)
    throw EPackageError("Cannot load package '" + FileName + "': " + DlError());
  // The same library under another path name: dlopen hands back the handle it has.
  if (FindLoaded(Name, Handle) != nullptr) {
    // This gives back only the reference the second dlopen added; the package loaded earlier keeps
    // its own and stays mapped.
    dlclose(Handle);
    throw EPackageError("Cannot load package '" + FileName + "': it is loaded already");
  }

  // Closes the library and always throws, so the code after a call to it can rely on the value
  // just checked.
  auto Fail = [&](const std::string& Reason) {
    dlclose(Handle);
    throw EPackageError("Cannot load package '" + FileName + "': " + Reason);
  };
  auto P = std::make_unique<TPackage>();
  P->FileName = FileName;
  P->CanonicalName = Name;
  P->Handle = Handle;
  void* Initialize = OwnExport(Handle, "Initialize");
  void* Finalize = OwnExport(Handle, "Finalize");
  void* GetTable = OwnExport(Handle, GetPackageInfoTableExport);
  for (auto [Sym, Export] : {std::pair{Initialize, "Initialize"}, std::pair{Finalize, "Finalize"},
                             std::pair{GetTable, GetPackageInfoTableExport}})
    if (Sym == nullptr) Fail(std::string("it is no package (it does not export ") + Export + ")");
  P->Finalize = reinterpret_cast<TInitializeProc>(Finalize);
  P->GetPackageInfoTable = reinterpret_cast<TGetPackageInfoTableProc>(GetTable);
  // Initialize is known by now to be defined in this library, so its address identifies the
  // library's module record.
  P->Module = FindModuleByAddress(Initialize);
  if (P->Module == nullptr) Fail("it is no package (its start-up routine added no module record)");

  try {
    reinterpret_cast<TInitializeProc>(Initialize)();
  } catch (const std::exception& E) {
    Fail(std::string("its units failed to start: ") + E.what());
  } catch (...) {
    Fail("its units failed to start");
  }
  // Until this point the package is in no list: code run by Initialize does not find it among
  // LoadedPackages.
  P->Loaded = true;
  Packages().push_back(std::move(P));
  return Packages().back().get();
}

void UnloadPackage(HPackage Package) {
  TPackage& P = CheckLoaded(Package, "Cannot unload package");
  // A failing Finalize must not leave the package half unloaded, so its message is kept and thrown
  // only after the library is closed.
  std::string Failure;
  try {
    P.Finalize();
  } catch (const std::exception& E) {
    Failure = E.what();
  } catch (...) {
    Failure = "unknown exception";
  }
  // Nothing may keep pointing into the library once it is gone.
  NotifyModuleUnload(P.Module->Instance);
  // The record is marked unloaded before dlclose, so library destructors that ask about this
  // package already see it as gone.
  P.Loaded = false;
  P.Module = nullptr;
  dlclose(P.Handle);
  P.Handle = nullptr;
  if (!Failure.empty())
    throw EPackageError("Package '" + P.FileName + "' failed to stop its units: " + Failure);
}

int RegisterPackage(HPackage Package) {
  TPackage& P = CheckLoaded(Package, "Cannot register package");
  TResource Info;
  if (!FindModuleResource(*P.Module, "RCDATA", "PACKAGEINFO", Info))
    throw EPackageError("Cannot register package '" + P.FileName + "': it has no PACKAGEINFO");
  int Called = 0;
  // The loop binds to a member of the temporary TPackageInfo, which keeps the whole object alive
  // until the loop ends.
  for (const TContainedUnit& Unit : ReadPackageInfo(Info.Data).Contains) {
    void* Register = OwnExport(P.Handle, Unit.Name + ".Register");
    // A unit without the export is normal and not counted: of three units where the second has
    // none, the result is 2.
    if (Register == nullptr) continue;
    try {
      reinterpret_cast<TInitializeProc>(Register)();
    } catch (const std::exception& E) {
      // The first failure ends the loop; units handled before it stay registered.
      throw EPackageError("Register of unit " + Unit.Name + " in '" + P.FileName +
                          "' failed: " + E.what());
    }
    ++Called;
  }
  return Called;
}

std::vector<HPackage> LoadedPackages() {
  std::vector<HPackage> Result;
  for (auto& P : Packages())
    if (P->Loaded) Result.push_back(P.get());
  return Result;
}

TLibModule& PackageModule(HPackage Package) {
  return *CheckLoaded(Package, "PackageModule").Module;
}

// The reference points into the record, which is never erased, so it outlives the unloading of the
// package.
const std::string& PackageFileName(HPackage Package) {
  return CheckLoaded(Package, "PackageFileName").FileName;
}

// The address is usable only while the package stays loaded.
void* PackageExport(HPackage Package, const std::string& Name) {
  return OwnExport(CheckLoaded(Package, "PackageExport").Handle, Name);
}

const TPackageInfoTable* PackageUnitTable(HPackage Package) {
  return CheckLoaded(Package, "PackageUnitTable").GetPackageInfoTable();
}

} // namespace zan::inline ZAN_RT_NS
