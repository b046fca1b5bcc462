#include "UnitTableProbe.h"

#include "framework/Exceptions.h"

#include <dlfcn.h>

namespace zan::inline ZAN_RT_NS::pkgfile {

namespace {

// The unit table as every runtime version lays it out: a 32-bit count, then a pointer to
// the entries. Only the count is read.
struct TUnitTableHead {
  std::int32_t UnitCount;
  const void* UnitInfo;
};
using TGetPackageInfoTable = const TUnitTableHead* (*)();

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
  if (Library.Handle == nullptr)
    throw Exception(Path + ": cannot load the package: " + LoaderError());
  void* Symbol = dlsym(Library.Handle, "GetPackageInfoTable");
  if (Symbol == nullptr) throw Exception(Path + ": no GetPackageInfoTable export (not a package?)");
  const auto* Table = reinterpret_cast<TGetPackageInfoTable>(Symbol)();
  if (Table == nullptr) throw Exception(Path + ": GetPackageInfoTable returned no table");
  if (Table->UnitCount < 0)
    throw Exception(Path + ": unit table has a negative count " + std::to_string(Table->UnitCount));
  return Table->UnitCount;
}

} // namespace zan::inline ZAN_RT_NS::pkgfile
