// qzrc: builds the resource section (qzres) of a package and writes it as a C++ source that
// places the bytes in that section. PACKAGEINFO, DESCRIPTION, PACKAGEOPTIONS and the version
// resource are made from the fields given on the command line; the bitmap and the icon come
// from their files (.bmp, .ico), converted to the layout of resources (a bitmap without its
// file header; an icon as a group entry and its image).
//
//   qzrc OUT.cpp --package qz70 --requires vcl70.bpl --description TEXT
//        --bitmap NAME=FILE.bmp --icon NAME=FILE.ico [--version 1.0.0.0] [--blob OUT.bin]

#include "../framework/runtime/LittleEndian.h"
#include "../framework/runtime/PackageInfo.h"
#include "../framework/runtime/ResourceSection.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<std::uint8_t>;

constexpr std::uint16_t CodePageWindowsLatin1 = 1252; // 04E4 hexadecimal

struct TEntry {
  std::string Type;
  std::string Name;
  std::uint16_t Language;
  TBytes Data;
};

void PutU8(TBytes& B, unsigned V) {
  zan::AppendLittle(B, static_cast<std::uint8_t>(V & 0xFF));
}
void PutU16(TBytes& B, unsigned V) {
  zan::AppendLittle(B, static_cast<std::uint16_t>(V & 0xFFFF));
}
void PutU32(TBytes& B, std::uint32_t V) {
  zan::AppendLittle(B, V);
}
void SetU16(TBytes& B, std::size_t At, std::size_t V) {
  if (V > 0xFFFF) throw std::runtime_error("version block too large");
  zan::StoreLittle(B, At, static_cast<std::uint16_t>(V));
}
void Align4(TBytes& B) {
  while (B.size() % 4 != 0) B.push_back(0);
}
void PutUtf16z(TBytes& B, const std::string& Ascii) {
  for (unsigned char C : Ascii) PutU16(B, C);
  PutU16(B, 0);
}
template <class T> T Get(const TBytes& B, std::size_t At) {
  if (!zan::BytesInside(B.size(), At, sizeof(T))) throw std::runtime_error("file truncated");
  return zan::LoadLittle<T>(std::as_bytes(std::span(B)), At);
}
std::uint32_t GetU32(const TBytes& B, std::size_t At) {
  return Get<std::uint32_t>(B, At);
}
std::uint16_t GetU16(const TBytes& B, std::size_t At) {
  return Get<std::uint16_t>(B, At);
}

TBytes ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) throw std::runtime_error("cannot open " + Path);
  return TBytes(std::istreambuf_iterator<char>(In), {});
}

TBytes PackageInfo(const std::string& Package, const std::string& Requires) {
  using namespace zan;
  TPackageInfo Info;
  Info.Flags = pfPackageLibrary | pfProducerOwnCompiler | pfNeverBuild; // 4C000001
  Info.Requires.push_back({PackageNameHash(Requires), Requires});
  Info.Contains.push_back({ufMainUnit | ufPackageUnit, PackageNameHash(Package), Package});
  Info.Contains.push_back({0, PackageNameHash("qzReg"), "qzReg"});
  Info.Contains.push_back({0, PackageNameHash("SysInit"), "SysInit"});
  Info.Package = {PackageNameHash(Package), Package};
  TBytes Out;
  for (std::byte B : WritePackageInfo(Info)) Out.push_back(static_cast<std::uint8_t>(B));
  return Out;
}

TBytes Description(const std::string& Text) {
  TBytes Out;
  PutUtf16z(Out, Text);
  return Out;
}

// The build options: a layout byte, the switches, the sizes, then the conditional symbols,
// the unit aliases and the description as counted single-byte texts, then a zero byte.
TBytes PackageOptions(const std::string& DescriptionText) {
  enum : std::uint32_t {
    swOptimization = 1u << 0,
    swStackFrames = 1u << 1,
    swRangeChecks = 1u << 2,
    swIoChecks = 1u << 3,
    swOverflowChecks = 1u << 4,
    swAssertions = 1u << 5,
    swDebugInfo = 1u << 6,
    swLocalSymbols = 1u << 7,
    swReferenceInfo = 1u << 8,
  };
  TBytes Out;
  PutU8(Out, 1);
  PutU32(Out, swOptimization | swIoChecks | swAssertions | swDebugInfo | swLocalSymbols |
                  swReferenceInfo);
  PutU32(Out, 16384);      // minimum stack size
  PutU32(Out, 1048576);    // maximum stack size
  PutU32(Out, 0x00400000); // image base
  for (const std::string& Text : {std::string(), std::string(), DescriptionText}) {
    if (Text.size() > 255) throw std::runtime_error("option text longer than 255 bytes");
    PutU8(Out, static_cast<unsigned>(Text.size()));
    Out.insert(Out.end(), Text.begin(), Text.end());
  }
  PutU8(Out, 0);
  return Out;
}

// A bitmap resource is the .bmp file without its 14-byte file header. The palette image must
// be 24x24, 4 bits per pixel, uncompressed, with 16 palette entries.
TBytes Bitmap(const std::string& Path) {
  TBytes File = ReadFile(Path);
  if (File.size() < 14 + 40 || File[0] != 'B' || File[1] != 'M')
    throw std::runtime_error(Path + " is no bitmap file");
  TBytes Dib(File.begin() + 14, File.end());
  if (GetU32(Dib, 0) != 40 || GetU32(Dib, 4) != 24 || GetU32(Dib, 8) != 24 ||
      GetU16(Dib, 14) != 4 || GetU32(Dib, 16) != 0)
    throw std::runtime_error(Path + " is not a 24x24 uncompressed 4-bit bitmap");
  if (Dib.size() != 40 + 64 + 24 * 12) throw std::runtime_error(Path + " has the wrong size");
  return Dib;
}

// An .ico file with one image: the group resource (GRPICONDIR with one entry, id 1) and the
// image resource.
void Icon(const std::string& Path, TBytes& Group, TBytes& Image) {
  TBytes File = ReadFile(Path);
  if (GetU16(File, 0) != 0 || GetU16(File, 2) != 1 || GetU16(File, 4) != 1)
    throw std::runtime_error(Path + " is no icon file with one image");
  const std::uint32_t Size = GetU32(File, 6 + 8), Offset = GetU32(File, 6 + 12);
  if (Offset > File.size() || Size > File.size() - Offset)
    throw std::runtime_error(Path + ": the image lies outside the file");
  if (File[6] != 32 || File[7] != 32 || GetU16(File, 6 + 6) != 4)
    throw std::runtime_error(Path + " is not a 32x32 16-colour icon");
  Image.assign(File.begin() + Offset, File.begin() + Offset + Size);
  Group.clear();
  PutU16(Group, 0);
  PutU16(Group, 1);
  PutU16(Group, 1);
  // Width, height, colour count, reserved, planes and bit count as the file has them.
  Group.insert(Group.end(), File.begin() + 6, File.begin() + 6 + 8);
  PutU32(Group, Size);
  PutU16(Group, 1); // the image's resource id
}

// One block of a version resource: wLength, wValueLength, wType, key, padding, value,
// padding, children. Lengths exclude the padding after the block.
TBytes VersionBlock(const std::string& Key, const TBytes& Value, std::size_t ValueLength, bool Text,
                    const std::vector<TBytes>& Children) {
  TBytes B;
  PutU16(B, 0);
  PutU16(B, static_cast<unsigned>(ValueLength));
  PutU16(B, Text ? 1 : 0);
  PutUtf16z(B, Key);
  Align4(B);
  B.insert(B.end(), Value.begin(), Value.end());
  for (const TBytes& Child : Children) {
    Align4(B);
    B.insert(B.end(), Child.begin(), Child.end());
  }
  SetU16(B, 0, B.size());
  return B;
}

TBytes StringEntry(const std::string& Key, const std::string& Value) {
  TBytes V;
  PutUtf16z(V, Value);
  return VersionBlock(Key, V, Value.size() + 1, true, {});
}

TBytes Version(const std::string& VersionText) {
  unsigned Part[4] = {};
  if (std::sscanf(VersionText.c_str(), "%u.%u.%u.%u", &Part[0], &Part[1], &Part[2], &Part[3]) != 4)
    throw std::runtime_error("version must read a.b.c.d: " + VersionText);
  const std::uint32_t Ms = (Part[0] << 16) | Part[1], Ls = (Part[2] << 16) | Part[3];
  TBytes Fixed;
  PutU32(Fixed, 0xFEEF04BD); // signature
  PutU32(Fixed, 0x00010000); // structure version 1.0
  PutU32(Fixed, Ms);         // file version
  PutU32(Fixed, Ls);
  PutU32(Fixed, Ms); // product version
  PutU32(Fixed, Ls);
  PutU32(Fixed, 0x3F);       // flags mask
  PutU32(Fixed, 0);          // flags: none
  PutU32(Fixed, 0x00000004); // operating system: 32-bit Windows
  PutU32(Fixed, 0x00000001); // file type: application
  PutU32(Fixed, 0);          // subtype
  PutU32(Fixed, 0);          // date: none
  PutU32(Fixed, 0);

  std::vector<TBytes> Strings;
  for (const char* Key :
       {"CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
        "LegalTrademarks", "OriginalFilename", "ProductName", "ProductVersion", "Comments"}) {
    const std::string K = Key;
    Strings.push_back(
        StringEntry(K, K == "FileVersion" || K == "ProductVersion" ? VersionText : ""));
  }
  TBytes Table = VersionBlock("041604E4", {}, 0, true, Strings);
  TBytes StringInfo = VersionBlock("StringFileInfo", {}, 0, true, {Table});
  TBytes Translation;
  PutU16(Translation, zan::LangPortugueseBrazil);
  PutU16(Translation, CodePageWindowsLatin1);
  TBytes Var = VersionBlock("Translation", Translation, 4, false, {});
  TBytes VarInfo = VersionBlock("VarFileInfo", {}, 0, true, {Var});
  return VersionBlock("VS_VERSION_INFO", Fixed, Fixed.size(), false, {StringInfo, VarInfo});
}

// The section in the layout of ResourceSection.h, written by its one writer.
TBytes Section(const std::vector<TEntry>& Entries) {
  std::vector<zan::TResource> Resources;
  for (const TEntry& E : Entries)
    Resources.push_back({E.Type, E.Name, E.Language, std::as_bytes(std::span(E.Data))});
  TBytes Out;
  for (const std::byte B : zan::WriteResourceSection(Resources))
    Out.push_back(static_cast<std::uint8_t>(B));
  return Out;
}

void WriteSource(const std::string& Path, const std::string& Package, const TBytes& Blob) {
  std::ostringstream S;
  S << "// Generated by qzrc (src/package/ResourceCompiler.cpp) for the package " << Package
    << ": its resource section.\n\n"
    << "// The only object in the section, so the section starts with it.\n"
    << "extern \"C\" __attribute__((section(\"qzres\"), used, aligned(4), "
       "visibility(\"hidden\"))) const unsigned char ZanResourceSection["
    << Blob.size() << "] = {";
  for (std::size_t I = 0; I < Blob.size(); ++I)
    S << (I % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(Blob[I]) << ",";
  S << "\n};\n";
  std::ofstream Out(Path, std::ios::binary);
  Out << S.str();
  if (!Out) throw std::runtime_error("cannot write " + Path);
}

} // namespace

int main(int argc, char** argv) {
  try {
    if (argc < 2) throw std::runtime_error("usage: qzrc OUT.cpp --package NAME ...");
    std::map<std::string, std::string> Opt;
    for (int I = 2; I + 1 < argc; I += 2) Opt[argv[I]] = argv[I + 1];
    auto Need = [&](const char* Key) {
      auto It = Opt.find(Key);
      if (It == Opt.end()) throw std::runtime_error(std::string("missing ") + Key);
      return It->second;
    };
    auto Split = [](const std::string& S) {
      const auto Eq = S.find('=');
      if (Eq == std::string::npos) throw std::runtime_error("expected NAME=FILE: " + S);
      return std::pair{S.substr(0, Eq), S.substr(Eq + 1)};
    };
    const std::string Package = Need("--package");
    const std::string DescriptionText = Need("--description");
    std::vector<TEntry> Entries;
    Entries.push_back(
        {"RCDATA", "PACKAGEINFO", zan::LangNeutral, PackageInfo(Package, Need("--requires"))});
    Entries.push_back({"RCDATA", "DESCRIPTION", zan::LangNeutral, Description(DescriptionText)});
    Entries.push_back(
        {"RCDATA", "PACKAGEOPTIONS", zan::LangNeutral, PackageOptions(DescriptionText)});
    auto [BitmapName, BitmapFile] = Split(Need("--bitmap"));
    Entries.push_back({"BITMAP", BitmapName, zan::LangPortugueseBrazil, Bitmap(BitmapFile)});
    auto [IconName, IconFile] = Split(Need("--icon"));
    TBytes Group, Image;
    Icon(IconFile, Group, Image);
    Entries.push_back({"GROUP_ICON", IconName, zan::LangPortugueseBrazil, Group});
    Entries.push_back({"ICON", "1", zan::LangPortugueseBrazil, Image});
    if (auto It = Opt.find("--version"); It != Opt.end())
      Entries.push_back({"VERSION", "1", zan::LangPortugueseBrazil, Version(It->second)});
    const TBytes Blob = Section(Entries);
    WriteSource(argv[1], Package, Blob);
    if (auto It = Opt.find("--blob"); It != Opt.end()) {
      std::ofstream Out(It->second, std::ios::binary);
      Out.write(reinterpret_cast<const char*>(Blob.data()),
                static_cast<std::streamsize>(Blob.size()));
      Out.close();
      if (!Out) throw std::runtime_error("cannot write " + It->second);
    }
    return 0;
  } catch (const std::exception& E) {
    std::cerr << "qzrc: " << E.what() << "\n";
    return 1;
  }
}
