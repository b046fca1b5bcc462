// qzpkg resources / extract: the resource section of a package file.

#include "Commands.h"
#include "ImageResources.h"
#include "PackageFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace zan::inline ZAN_RT_NS::pkgfile {

namespace {

constexpr std::string_view ResourcesUsage =
    "Usage: qzpkg resources PACKAGE\n"
    "\n"
    "Lists the resources of the package file (type, name, language, size in bytes), read\n"
    "from its qzres section. The file is not loaded: none of its code runs.\n"
    "\n"
    "Exit status: 0 success, 1 the file cannot be read or its resources are damaged,\n"
    "2 wrong usage.\n";

constexpr std::string_view ExtractUsage =
    "Usage: qzpkg extract [--type TYPE] PACKAGE NAME FILE\n"
    "\n"
    "Writes the resource NAME to FILE: a BITMAP as a .bmp file (the 14-byte file header, then\n"
    "the bitmap), a GROUP_ICON as a .ico file holding the icon images it names, any other\n"
    "resource as its raw bytes. When several resources share NAME (the ICON and the VERSION\n"
    "resource both named \"1\"), --type picks one. The package file is read, not loaded:\n"
    "none of its code runs.\n"
    "\n"
    "Exit status: 0 success, 1 the package cannot be read, has no such resource or FILE\n"
    "cannot be written, 2 wrong usage (also a NAME that several resources share).\n";

// Splits the arguments into plain values, which are returned in order, and the option --type. A
// null Type means that the command has no such option, and --type is then refused like any unknown
// one. The last --type wins.
std::vector<std::string> Positional(const TArgs& Args, std::string_view Command,
                                    std::string* Type) {
  std::vector<std::string> Result;
  for (std::size_t I = 0; I < Args.size(); ++I) {
    const std::string& A = Args[I];
    if (Type != nullptr && A == "--type") {
      // The word after --type is taken as it stands, even if it starts with '-'; only a missing
      // one is an error.
      if (I + 1 == Args.size()) throw EUsageError(std::string(Command) + ": --type needs a TYPE");
      *Type = Args[++I];
    } else if (A.size() > 1 && A[0] == '-') {
      throw EUsageError(std::string(Command) + ": unknown option '" + A + "'");
    } else {
      Result.push_back(A);
    }
  }
  return Result;
}

// Passing both ends makes texts of different length unequal: "ICON" matches "icon" but not
// "ICONS".
bool SameText(std::string_view A, std::string_view B) {
  return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](char X, char Y) {
    return std::toupper(static_cast<unsigned char>(X)) ==
           std::toupper(static_cast<unsigned char>(Y));
  });
}

} // namespace

int RunResources(const TArgs& Args, std::ostream& Out) {
  if (WantsHelp(Args, ResourcesUsage, Out)) return 0;
  const auto Paths = Positional(Args, "resources", nullptr);
  if (Paths.size() != 1) throw EUsageError("resources: expects one PACKAGE");
  const TPackageFile File(Paths[0]);
  const auto& Resources = File.Resources();
  char Line[160];
  // The rows below use the same column widths, so the two formats must be changed together; size
  // is right-aligned, the rest left-aligned.
  std::snprintf(Line, sizeof Line, "%-12s %-16s %-28s %8s\n", "TYPE", "NAME", "LANGUAGE", "SIZE");
  Out << Line;
  for (const auto& R : Resources) {
    const std::string Language = std::to_string(R.Language) + " (" + LanguageName(R.Language) + ")";
    std::snprintf(Line, sizeof Line, "%-12s %-16s %-28s %8zu\n", R.Type.c_str(), R.Name.c_str(),
                  Language.c_str(), R.Data.Size());
    Out << Line;
  }
  return 0;
}

// Collects every match before choosing, so that a shared name is refused instead of silently
// yielding the first resource. The output is built completely in memory and written last: a
// resource that fails to convert leaves FILE untouched.
int RunExtract(const TArgs& Args, std::ostream& Out) {
  if (WantsHelp(Args, ExtractUsage, Out)) return 0;
  std::string Type;
  const auto Params = Positional(Args, "extract", &Type);
  if (Params.size() != 3) throw EUsageError("extract: expects PACKAGE NAME FILE");
  const TPackageFile File(Params[0]);
  // The pointers refer to entries owned by File, which lives until the function returns.
  std::vector<const TResourceEntry*> Matches;
  for (const auto& R : File.Resources())
    if (SameText(R.Name, Params[1]) && (Type.empty() || SameText(R.Type, Type)))
      Matches.push_back(&R);
  if (Matches.empty())
    throw Exception(File.Path() + ": no resource named '" + Params[1] + "'" +
                    (Type.empty() ? "" : " of type " + Type));
  // Reported as wrong usage, not as a damaged file, because the user can settle it; the types
  // found are listed to choose from, such as "ICON, VERSION".
  if (Matches.size() > 1) {
    std::string Types;
    for (const auto* M : Matches) Types += (Types.empty() ? "" : ", ") + M->Type;
    throw EUsageError("extract: several resources are named '" + Params[1] + "' (" + Types +
                      "); choose one with --type");
  }
  const TResourceEntry& R = *Matches.front();
  std::vector<std::uint8_t> Bytes;
  std::string Kind = "raw data";
  if (R.Type == "BITMAP") {
    Bytes = BitmapFileFromResource(R.Data);
    Kind = "bitmap file";
  } else if (R.Type == "GROUP_ICON") {
    // Needs the whole list, not just this entry: the group holds only the directory, and its
    // images are separate ICON resources.
    Bytes = IconFileFromResources(File.Resources(), R);
    Kind = "icon file";
  } else {
    Bytes.assign(R.Data.Bytes().begin(), R.Data.Bytes().end());
  }
  WriteWholeFile(Params[2], Bytes);
  // The size is that of the file written, not of the resource: a BITMAP of 1000 bytes is reported
  // as 1014 because of its file header.
  Out << "wrote " << R.Type << " " << R.Name << " to " << Params[2] << " (" << Kind << ", "
      << Bytes.size() << " bytes)\n";
  return 0;
}

} // namespace zan::inline ZAN_RT_NS::pkgfile
