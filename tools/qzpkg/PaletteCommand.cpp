// qzpkg palette: the design-time host. Each package is loaded, started and registered
// through the package loader of the runtime version it was built for (the vcl library it
// requires, reached through that library's C host entry), the palettes are shown, and the
// packages are stopped and unloaded in reverse order.

#include "Commands.h"
#include "PackageFile.h"
#include "PackageInfoResource.h"

#include "framework/runtime/RuntimeHost.h"

#include <dlfcn.h>

#include <cctype>
#include <memory>
#include <sstream>

namespace zan::inline ZAN_RT_NS::pkgfile {

namespace {

constexpr std::string_view Usage =
    "Usage: qzpkg palette PACKAGE...\n"
    "\n"
    "Plays the design-time host: loads the packages in the order given (each through the\n"
    "package loader of the runtime it requires, vclNN.bpl, looked for next to the package),\n"
    "starts them, calls their Register procedures, prints the palette of each runtime (pages,\n"
    "their components, and each component's published properties with type and default, as\n"
    "an object inspector shows them), then stops and unloads the packages in reverse order.\n"
    "\n"
    "This RUNS THE PACKAGES' CODE, as the design-time host must: loading runs their start-up\n"
    "routines and ELF constructors, starting them runs their units' initializations, and\n"
    "Register runs too. Use it only on packages you trust; 'qzpkg info' and 'qzpkg\n"
    "resources' read a package without running it.\n"
    "\n"
    "Exit status: 0 success, 1 a package cannot be read, loaded, registered or unloaded\n"
    "(the packages loaded so far are stopped and unloaded), 2 wrong usage.\n";

// One opened runtime per version. Host comes from a function inside Library, so it may be used
// only while Library is open. There is no destructor that closes the handle: RunPalette does that
// after the packages are gone.
struct TRuntime {
  int Version = 0;
  void* Library = nullptr; // the vcl library, opened for its host entry
  const ZanRuntimeHost* Host = nullptr;
};

// Package is the handle that this Runtime's host filled in, and only the same host may unload it.
// Runtime is borrowed from the list in RunPalette.
struct TLoaded {
  std::string Path;
  TRuntime* Runtime = nullptr;
  void* Package = nullptr;
};

// A path without a slash gives ".", so "a.bpl" leads to "./vcl70.bpl"; the slash makes dlopen take
// it as a path instead of searching for it. "/a.bpl" gives an empty string, and the caller's "/"
// then yields "/vcl70.bpl".
std::string DirectoryOf(const std::string& Path) {
  const std::size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? "." : Path.substr(0, Slash);
}

// The runtime version a package was built for, from the vcl package it requires.
int RequiredRuntime(const TPackageFile& File) {
  const TResourceEntry* R = FindResource(File.Resources(), "RCDATA", "PACKAGEINFO");
  if (R == nullptr) throw EPackageFormatError(File.Path() + ": no PACKAGEINFO resource");
  // The loop binds to a member of the temporary, which keeps the whole decoded structure alive
  // until the loop ends.
  for (const auto& P : DecodePackageInfo(R->Data).Requires) {
    const std::string& N = P.Name;
    // The name must have the exact shape of "vcl70.bpl", nine characters, which gives 7 * 10 + 0 =
    // 70. The prefix may be all lower or all upper case, and the first match decides.
    if (N.size() == 9 && (N.rfind("vcl", 0) == 0 || N.rfind("VCL", 0) == 0) &&
        std::isdigit(static_cast<unsigned char>(N[3])) &&
        std::isdigit(static_cast<unsigned char>(N[4])) && N.substr(5) == ".bpl")
      return (N[3] - '0') * 10 + (N[4] - '0');
  }
  throw Exception(File.Path() + ": requires no framework runtime (vclNN.bpl) that this host knows");
}

TRuntime& OpenRuntime(std::vector<std::unique_ptr<TRuntime>>& Runtimes, int Version,
                      const std::string& PackagePath) {
  // Packages for the same version share one runtime, and so one palette. The entries are held by
  // pointer, so the references handed out stay valid when the vector grows.
  for (auto& R : Runtimes)
    if (R->Version == Version) return *R;
  const std::string Name = "vcl" + std::to_string(Version) + ".bpl";
  const std::string Beside = DirectoryOf(PackagePath) + "/" + Name;
  // RTLD_NOW makes unresolved functions fail here rather than at a later call, and RTLD_LOCAL
  // keeps the symbols of one runtime from serving libraries opened later. If the copy beside the
  // package does not load, the bare name goes through the loader's usual search.
  void* Library = dlopen(Beside.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (Library == nullptr) Library = dlopen(Name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (Library == nullptr) {
    const char* Why = dlerror();
    throw Exception("cannot load the runtime " + Name + " for " + PackagePath + ": " +
                    (Why != nullptr ? Why : "unknown reason"));
  }
  const std::string Accessor = "zan_rt" + std::to_string(Version) + "_host";
  using TAccessor = const ZanRuntimeHost* (*)();
  auto* Get = reinterpret_cast<TAccessor>(dlsym(Library, Accessor.c_str()));
  const ZanRuntimeHost* Host = Get != nullptr ? Get() : nullptr;
  // The version is compared as well, so that a library under the wrong file name is refused. No
  // TRuntime owns the handle yet, so it is closed here before the throw.
  if (Host == nullptr || Host->Version != Version) {
    dlclose(Library);
    throw Exception(Name + " has no host entry " + Accessor);
  }
  auto R = std::make_unique<TRuntime>();
  R->Version = Version;
  R->Library = Library;
  R->Host = Host;
  Runtimes.push_back(std::move(R));
  return *Runtimes.back();
}

// The last digit is the minor version: 70 becomes "7.0".
std::string VersionText(int Version) {
  return std::to_string(Version / 10) + "." + std::to_string(Version % 10);
}

// Returns at least one field, even for an empty line, so callers may read the first without a
// check. Empty fields are kept: a line ending in a tab has an empty last field.
std::vector<std::string> SplitTabs(const std::string& Line) {
  std::vector<std::string> Fields;
  std::size_t Start = 0;
  for (;;) {
    const std::size_t Tab = Line.find('\t', Start);
    Fields.push_back(Line.substr(Start, Tab - Start));
    if (Tab == std::string::npos) return Fields;
    Start = Tab + 1;
  }
}

void PrintPalette(const TRuntime& Runtime, std::ostream& Out) {
  // The first call only asks for the length, the second fills the buffer. The extra byte is room
  // for the terminating NUL, which the resize then cuts off.
  const std::size_t Needed = Runtime.Host->DescribePalette(nullptr, 0);
  std::string Text(Needed + 1, '\0');
  Runtime.Host->DescribePalette(Text.data(), Text.size());
  Text.resize(Needed);
  Out << "palette of runtime " << VersionText(Runtime.Version) << ":\n";
  if (Text.empty()) Out << "  (no pages)\n";
  std::istringstream Lines(Text);
  for (std::string Line; std::getline(Lines, Line);) {
    const auto F = SplitTabs(Line);
    // Each line starts with its kind, followed by tab-separated fields. Lines of another kind or
    // with too few fields are passed over.
    if (F[0] == "page" && F.size() >= 2) {
      Out << "  page \"" << F[1] << "\"\n";
    } else if (F[0] == "class" && F.size() >= 2) {
      Out << "    " << F[1] << "\n";
    } else if (F[0] == "property" && F.size() >= 4) {
      Out << "      " << F[1] << ": " << F[2];
      if (!F[3].empty())
        Out << " = " << F[3];
      else
        Out << " (no default)";
      Out << "\n";
    }
  }
}

// Stops and unloads in reverse order; returns the first failure (empty when none).
std::string UnloadAll(std::vector<TLoaded>& Loaded, std::ostream& Out) {
  std::string First;
  // Later packages may depend on earlier ones, hence the reverse order. A failure does not end the
  // loop, so the remaining packages still get their turn.
  for (auto It = Loaded.rbegin(); It != Loaded.rend(); ++It) {
    char Error[512];
    if (It->Runtime->Host->UnloadPackage(It->Package, Error, sizeof Error) != 0) {
      if (First.empty()) First = It->Path + ": cannot unload: " + Error;
    } else {
      Out << "stopped and unloaded " << It->Path << "\n";
    }
  }
  Loaded.clear();
  return First;
}

} // namespace

int RunPalette(const TArgs& Args, std::ostream& Out) {
  if (WantsHelp(Args, Usage, Out)) return 0;
  for (const auto& A : Args)
    if (A.size() > 1 && A[0] == '-') throw EUsageError("palette: unknown option '" + A + "'");
  if (Args.empty()) throw EUsageError("palette: expects at least one PACKAGE");

  std::vector<std::unique_ptr<TRuntime>> Runtimes;
  std::vector<TLoaded> Loaded;
  std::string Failure;
  // Failures are held as text instead of leaving the function, because the packages loaded so far
  // must still be stopped and the runtimes closed.
  try {
    for (const std::string& Path : Args) {
      const TPackageFile File(Path);
      TRuntime& Runtime = OpenRuntime(Runtimes, RequiredRuntime(File), Path);
      char Error[512];
      TLoaded L{Path, &Runtime, nullptr};
      if (Runtime.Host->LoadPackage(Path.c_str(), &L.Package, Error, sizeof Error) != 0)
        throw Exception(Path + ": " + Error);
      // Recorded before Register is called, so that a package whose registration fails is unloaded
      // too.
      Loaded.push_back(L);
      int Registered = 0;
      if (Runtime.Host->RegisterPackage(L.Package, &Registered, Error, sizeof Error) != 0)
        throw Exception(Path + ": Register failed: " + Error);
      Out << "loaded " << Path << " (runtime " << VersionText(Runtime.Version)
          << "): " << Runtime.Host->UnitCount(L.Package) << " units started, " << Registered
          << " Register procedure(s) called\n";
    }
    // Printed once all packages are registered, as several of them can add to the same runtime's
    // palette.
    for (const auto& R : Runtimes) PrintPalette(*R, Out);
  } catch (const std::exception& E) {
    Failure = E.what();
  }
  // Must come before the dlclose calls: the unloading is done by code inside the runtime
  // libraries.
  const std::string UnloadFailure = UnloadAll(Loaded, Out);
  for (auto& R : Runtimes) dlclose(R->Library);
  // An error from loading takes precedence over one from unloading, which may be no more than its
  // consequence.
  if (Failure.empty()) Failure = UnloadFailure;
  if (!Failure.empty()) throw Exception(Failure);
  return 0;
}

} // namespace zan::inline ZAN_RT_NS::pkgfile
