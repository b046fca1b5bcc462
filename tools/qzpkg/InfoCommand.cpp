// qzpkg info: what a package file says about itself.

#include "Commands.h"
#include "PackageFile.h"
#include "PackageInfoResource.h"
#include "TextResource.h"
#include "UnitTableProbe.h"
#include "VersionResource.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace zan::inline ZAN_RT_NS::pkgfile {

namespace {

constexpr std::string_view Usage =
    "Usage: qzpkg info [--load] PACKAGE\n"
    "\n"
    "Decodes the package's PACKAGEINFO (flags in words, required packages, contained units\n"
    "with their flags, the package name), its DESCRIPTION, its exports and its version\n"
    "resource when it has one. All of it is read from the file, which is not loaded: none of\n"
    "its code runs.\n"
    "\n"
    "--load    also shows the length of the unit table, which only the package's code knows:\n"
    "          the library is loaded, which RUNS ITS CODE (its start-up routine, its ELF\n"
    "          constructors and those of the libraries it needs), and GetPackageInfoTable is\n"
    "          called; its units are not started. Use it only on packages you trust.\n"
    "--no-load the default; accepted for older scripts.\n"
    "\n"
    "Exit status: 0 success, 1 the file cannot be read or is no sound package (with --load:\n"
    "or its unit table cannot be read), 2 wrong usage.\n";

// A byte needs at most two digits, so prefix, digits and NUL fill five of the eight bytes; 7
// becomes "0x07".
std::string Hex2(std::uint8_t V) {
  char Buf[8];
  std::snprintf(Buf, sizeof Buf, "0x%02x", V);
  return Buf;
}

// The separator goes in front of a word once the text is non-empty: {"a", "b"} gives "a, b", a
// single word stands alone and an empty list gives an empty string.
std::string Join(const std::vector<std::string>& Words) {
  std::string Text;
  for (const auto& W : Words) Text += (Text.empty() ? "" : ", ") + W;
  return Text;
}

// Gives an empty string for a name without the Itanium C++ ABI prefix _Z and for one that cannot
// be demangled; PrintExports then shows the raw name alone. Without the prefix test a plain C
// symbol named "i" would be read as an encoded type and come out as "int".
std::string Demangled(const std::string& Name) {
  if (Name.rfind("_Z", 0) != 0) return {};
  int Status = 0;
  // __cxa_demangle returns a buffer from malloc, so its owner must release it with free, not
  // delete.
  std::unique_ptr<char, void (*)(void*)> Text(
      abi::__cxa_demangle(Name.c_str(), nullptr, nullptr, &Status), std::free);
  return Status == 0 && Text ? std::string(Text.get()) : std::string();
}

// The pointer from FindResource points into File's own list and must not be released. A missing
// PACKAGEINFO is an error here, while a missing description or version resource is only reported
// as "(none)".
void PrintPackageInfo(const TPackageFile& File, std::ostream& Out) {
  const TResourceEntry* R = FindResource(File.Resources(), "RCDATA", "PACKAGEINFO");
  if (R == nullptr) throw EPackageFormatError(File.Path() + ": no PACKAGEINFO resource");
  // Decoding finishes before the block's first line is printed, so a damaged resource throws
  // without leaving half a PACKAGEINFO block in the output.
  const TPackageInfo Info = DecodePackageInfo(R->Data);
  char Flags[16];
  std::snprintf(Flags, sizeof Flags, "%08X", Info.Flags);
  Out << "PACKAGEINFO (" << R->Data.Size() << " bytes)\n";
  Out << "  flags: " << Flags << ": " << Join(PackageFlagWords(Info.Flags)) << "\n";
  Out << "  requires " << Info.Requires.size() << " package(s):\n";
  for (const auto& P : Info.Requires) Out << "    " << P.Name << " (hash " << Hex2(P.Hash) << ")\n";
  Out << "  contains " << Info.Contains.size() << " unit(s):\n";
  // int{} makes the stream print the flags as a number; a std::uint8_t would go out as a
  // character.
  for (const auto& U : Info.Contains)
    Out << "    " << U.Name << " (flags " << int{U.Flags} << ": " << Join(UnitFlagWords(U.Flags))
        << "; hash " << Hex2(U.Hash) << ")\n";
  Out << "  package name: " << Info.Package.Name << " (hash " << Hex2(Info.Package.Hash) << ")\n";
}

void PrintDescription(const TPackageFile& File, std::ostream& Out) {
  const TResourceEntry* R = FindResource(File.Resources(), "RCDATA", "DESCRIPTION");
  if (R == nullptr) {
    Out << "description: (none)\n";
    return;
  }
  Out << "description: " << DecodeDescription(R->Data) << "\n";
}

void PrintVersion(const TPackageFile& File, std::ostream& Out) {
  // Type and name must both match, as an ICON resource may also be named "1".
  const TResourceEntry* R = FindResource(File.Resources(), "VERSION", "1");
  if (R == nullptr) {
    Out << "version resource: (none)\n";
    return;
  }
  const TVersionInfo V = DecodeVersionResource(R->Data);
  Out << "version resource (language " << R->Language << ", " << LanguageName(R->Language) << ")\n";
  if (V.HasFixedInfo) {
    Out << "  file version: " << VersionText(V.Fixed.FileVersion) << "\n";
    Out << "  product version: " << VersionText(V.Fixed.ProductVersion) << "\n";
    // Only the bits that the mask declares valid are put into words: with flags 0x03 and mask
    // 0x01, just 0x01 is described.
    Out << "  file flags: " << FileFlagsText(V.Fixed.FileFlags & V.Fixed.FileFlagsMask) << "\n";
    Out << "  operating system: " << FileOSName(V.Fixed.FileOS) << "\n";
    Out << "  file type: " << FileTypeName(V.Fixed.FileType) << "\n";
    Out << "  file date: "
        << (V.Fixed.FileDate == 0 ? std::string("none") : HexNumber(V.Fixed.FileDate)) << "\n";
  }
  for (const auto& T : V.StringTables) {
    Out << "  string table " << T.Key << ":\n";
    for (const auto& [Key, Value] : T.Strings) Out << "    " << Key << " = \"" << Value << "\"\n";
  }
  for (const auto& [Language, CodePage] : V.Translations) {
    char Lang[8];
    std::snprintf(Lang, sizeof Lang, "%04X", Language);
    Out << "  translation: " << Lang << ", code page " << CodePage << "\n";
  }
}

void PrintExports(const TPackageFile& File, std::ostream& Out) {
  std::vector<TElfExport> Exports = File.Image().Exports();
  std::sort(Exports.begin(), Exports.end(),
            [](const TElfExport& A, const TElfExport& B) { return A.Name < B.Name; });
  Out << "exports (" << Exports.size() << "):\n";
  for (const auto& E : Exports) {
    Out << "  " << ElfSymbolTypeName(E.Type) << " " << E.Name;
    if (const std::string D = Demangled(E.Name); !D.empty()) Out << "  [" << D << "]";
    Out << "\n";
  }
}

} // namespace

// Checks the arguments, then the file and its resource section, and starts the report only after
// that. The package's own code stays untouched unless --load was given.
int RunInfo(const TArgs& Args, std::ostream& Out) {
  if (WantsHelp(Args, Usage, Out)) return 0;
  bool Load = false;
  std::vector<std::string> Paths;
  // Options may stand before or after the path, and the last of --load and --no-load wins. A lone
  // "-" is taken as a path, because an option needs at least two characters.
  for (const auto& A : Args) {
    if (A == "--load")
      Load = true;
    else if (A == "--no-load")
      Load = false;
    else if (A.size() > 1 && A[0] == '-')
      throw EUsageError("info: unknown option '" + A + "'");
    else
      Paths.push_back(A);
  }
  if (Paths.size() != 1) throw EUsageError("info: expects one PACKAGE");
  const TPackageFile File(Paths[0]);
  (void)File.Resources(); // a file without resources is no package: fail before any output
  Out << "package file: " << File.Path() << " (ELF " << (File.Image().Is64Bit() ? 64 : 32)
      << "-bit)\n";
  PrintPackageInfo(File, Out);
  PrintDescription(File, Out);
  // A package whose table cannot be read still has its file contents shown; the failure is
  // reported at the end.
  std::string LoadFailure;
  if (!Load) {
    Out << "unit table: not read (only loading the package, which runs its code, tells it; "
           "see --load)\n";
  } else {
    std::string Line;
    try {
      const std::int32_t Count = ProbeUnitTableLength(File.Path());
      Line = std::to_string(Count) + (Count == 1 ? " entry" : " entries");
    } catch (const Exception& E) {
      // The text is kept for two uses: the line shown in place of the count, and the exception at
      // the end, for which a non-empty LoadFailure is the signal.
      LoadFailure = E.what();
      Line = "unknown (" + LoadFailure + ")";
    }
    Out << "unit table: " << Line << "\n";
  }
  PrintExports(File, Out);
  PrintVersion(File, Out);
  if (!LoadFailure.empty()) throw Exception(File.Path() + ": unit table: " + LoadFailure);
  return 0;
}

} // namespace zan::inline ZAN_RT_NS::pkgfile
