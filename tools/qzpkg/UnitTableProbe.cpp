#include "UnitTableProbe.h"

#include "framework/Exceptions.h"
#include "framework/runtime/UnitTable.h"

#include <dlfcn.h>

namespace zan::inline ZAN_RT_NS::pkgfile {

namespace {

struct TLibraryHandle {
  void* Handle;
  ~TLibraryHandle() {
    if (Handle != nullptr) dlclose(Handle);
  }
};

std::string LoaderError() {
  const char* E = dlerror();
  return E != nullptr ? E : "unknown reason";
}

} // namespace

std::int32_t ProbeUnitTableLength(const std::string& Path) {
  // A path without a slash would be searched on the library path instead of opened.
  const std::string Open = Path.find('/') == std::string::npos ? "./" + Path : Path;
  TLibraryHandle Library{dlopen(Open.c_str(), RTLD_NOW | RTLD_LOCAL)};
  if (Library.Handle == nullptr) throw Exception("cannot load the package: " + LoaderError());
  void* Symbol = dlsym(Library.Handle, GetPackageInfoTableExport);
  if (Symbol == nullptr)
    throw Exception(std::string("no ") + GetPackageInfoTableExport + " export (not a package?)");
  // The table as this tool's runtime declares it; every runtime version shares that header.
  const TPackageInfoTable* Table = reinterpret_cast<TGetPackageInfoTableProc>(Symbol)();
  if (Table == nullptr)
    throw Exception(std::string(GetPackageInfoTableExport) + " returned no table");
  if (Table->UnitCount < 0)
    throw Exception("the unit table has a negative count " + std::to_string(Table->UnitCount));
  return Table->UnitCount;
}

} // namespace zan::inline ZAN_RT_NS::pkgfile
