/*
 * Builds in memory the binary files that the package tests read: icon, bitmap, version and
 * package-info resources, a resource section that holds them, and an ELF file around that section.
 * Data is appended to byte vectors in little-endian order, and a vector's current size serves as
 * the offset of whatever comes next. Lengths and offsets not yet known are left as zeros and
 * patched later. PackageResources gives the resource list, BuildResourceSection turns such a list
 * into one block, and BuildElf places a block and the symbols in a file.
 */
#include "PackageFixtures.h"

#include <cstring>

namespace qzpkg_test {

namespace {

void Put8(TBytes& B, std::uint8_t V) {
  B.push_back(V);
}
// The low byte goes first, so 0x1234 is stored as 34 12. The wider writers build on this one and
// put the low half first.
void Put16(TBytes& B, std::uint16_t V) {
  B.push_back(static_cast<std::uint8_t>(V));
  B.push_back(static_cast<std::uint8_t>(V >> 8));
}
void Put32(TBytes& B, std::uint32_t V) {
  Put16(B, static_cast<std::uint16_t>(V));
  Put16(B, static_cast<std::uint16_t>(V >> 16));
}
void Put64(TBytes& B, std::uint64_t V) {
  Put32(B, static_cast<std::uint32_t>(V));
  Put32(B, static_cast<std::uint32_t>(V >> 32));
}
// Writes the fields that are 8 bytes wide in a 64-bit ELF file and 4 in a 32-bit one, where the
// upper half is dropped.
void PutAddr(TBytes& B, bool Is64, std::uint64_t V) {
  if (Is64)
    Put64(B, V);
  else
    Put32(B, static_cast<std::uint32_t>(V));
}
// Overwrites bytes that must already exist: the vector does not grow and the index is not checked.
void Set16(TBytes& B, std::size_t At, std::uint16_t V) {
  B[At] = static_cast<std::uint8_t>(V);
  B[At + 1] = static_cast<std::uint8_t>(V >> 8);
}
void Set32(TBytes& B, std::size_t At, std::uint32_t V) {
  Set16(B, At, static_cast<std::uint16_t>(V));
  Set16(B, At + 2, static_cast<std::uint16_t>(V >> 16));
}
// Pads relative to the start of this vector. A block built in its own vector therefore stays
// aligned only if it is later inserted at a multiple of 4.
void Align4(TBytes& B) {
  while (B.size() % 4 != 0) B.push_back(0);
}
void PutCString(TBytes& B, const std::string& S) {
  B.insert(B.end(), S.begin(), S.end());
  B.push_back(0);
}
// Each byte becomes one 16-bit unit, which is right for ASCII only. The cast keeps a negative char
// from being sign-extended, and a zero unit ends the text.
void PutUtf16(TBytes& B, const std::string& Ascii) {
  for (char C : Ascii) Put16(B, static_cast<std::uint8_t>(C));
  Put16(B, 0);
}

// The standard 16-colour palette, as BGR0 quads.
const std::uint8_t Palette16[16][3] = {
    {0, 0, 0},     {0, 0, 128},     {0, 128, 0},     {0, 128, 128},  {128, 0, 0}, {128, 0, 128},
    {128, 128, 0}, {192, 192, 192}, {128, 128, 128}, {0, 0, 255},    {0, 255, 0}, {0, 255, 255},
    {255, 0, 0},   {255, 0, 255},   {255, 255, 0},   {255, 255, 255}};

// One version block: header, key, value, children, with the length filled in at the end.
void PutVersionBlock(TBytes& B, const std::string& Key, std::uint16_t Type, const TBytes& Value,
                     std::uint16_t ValueLength, const std::vector<TBytes>& Children) {
  Align4(B);
  const std::size_t Start = B.size();
  // Room for the block's length, which is known only once the children are in.
  Put16(B, 0);
  Put16(B, ValueLength);
  Put16(B, Type);
  PutUtf16(B, Key);
  Align4(B);
  B.insert(B.end(), Value.begin(), Value.end());
  for (const TBytes& Child : Children) {
    // Children were built from offset 0 of their own vectors, so they must land on a multiple of 4
    // to keep their inner padding right.
    Align4(B);
    B.insert(B.end(), Child.begin(), Child.end());
  }
  // The length takes in header, key, padding, value and children. For "Translation" that is 6 + 24
  // bytes, 2 of padding and 4 of value, so 36.
  Set16(B, Start, static_cast<std::uint16_t>(B.size() - Start));
}

TBytes VersionBlock(const std::string& Key, std::uint16_t Type, const TBytes& Value,
                    std::uint16_t ValueLength, const std::vector<TBytes>& Children) {
  TBytes B;
  PutVersionBlock(B, Key, Type, Value, ValueLength, Children);
  return B;
}

TBytes StringBlock(const std::string& Key, const std::string& Value) {
  TBytes V;
  PutUtf16(V, Value);
  return VersionBlock(Key, 1, V, static_cast<std::uint16_t>(Value.size() + 1), {});
}

} // namespace

TBytes BuildResourceSection(const std::vector<TFixtureResource>& Resources) {
  TBytes B = {'Q', 'Z', 'R', 'S'};
  Put32(B, 1);
  Put32(B, static_cast<std::uint32_t>(Resources.size()));
  const std::size_t Directory = B.size();
  // The directory is reserved as zeros before any content, because its entries hold offsets that
  // are found only as the content is appended. With two resources the content starts at 12 + 40 =
  // 52.
  B.resize(B.size() + 20 * Resources.size());
  for (std::size_t I = 0; I < Resources.size(); ++I) {
    const auto& R = Resources[I];
    const std::size_t At = Directory + 20 * I;
    // Offsets count from the start of the section. An entry holds the type offset at 0, the name
    // offset at 4, the language at 8, the data offset at 12 and the data size at 16; bytes 10 and
    // 11 stay zero.
    Set32(B, At, static_cast<std::uint32_t>(B.size()));
    PutCString(B, R.Type);
    Set32(B, At + 4, static_cast<std::uint32_t>(B.size()));
    PutCString(B, R.Name);
    Set16(B, At + 8, R.Language);
    // The strings end anywhere, so the padding must come before the data offset is taken.
    Align4(B);
    Set32(B, At + 12, static_cast<std::uint32_t>(B.size()));
    Set32(B, At + 16, static_cast<std::uint32_t>(R.Data.size()));
    B.insert(B.end(), R.Data.begin(), R.Data.end());
  }
  return B;
}

TBytes BuildDib4(int Width, int Height, bool IconImage) {
  TBytes B;
  // Rows are rounded up to whole 32-bit words: 24 pixels of 4 bits are 96 bits, so 12 bytes. The
  // mask has 1 bit per pixel, so 32 pixels take 4 bytes.
  const int Row = ((Width * 4 + 31) / 32) * 4;
  const int MaskRow = ((Width + 31) / 32) * 4;
  Put32(B, 40);
  Put32(B, static_cast<std::uint32_t>(Width));
  // An icon image states twice its height, because the mask rows follow the colour rows.
  Put32(B, static_cast<std::uint32_t>(IconImage ? 2 * Height : Height));
  Put16(B, 1);
  Put16(B, 4);
  Put32(B, 0);
  Put32(B, static_cast<std::uint32_t>(Row * Height + (IconImage ? MaskRow * Height : 0)));
  Put32(B, 0);
  Put32(B, 0);
  // Zero colours used means the full palette for 4 bits, which is the 16 entries written below.
  Put32(B, 0);
  Put32(B, 0);
  for (const auto& C : Palette16) {
    Put8(B, C[0]);
    Put8(B, C[1]);
    Put8(B, C[2]);
    Put8(B, 0);
  }
  // Multiplying by 0x11 puts the same palette index in both halves of the byte: X = 1, Y = 2 gives
  // 0x33. The largest value, 15 * 0x11, is 255 and still fits.
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Row; ++X) Put8(B, static_cast<std::uint8_t>((X + Y) % 16 * 0x11));
  // A mask of zeros makes each pixel of the icon opaque.
  if (IconImage) B.resize(B.size() + static_cast<std::size_t>(MaskRow * Height), 0);
  return B;
}

// A 6-byte header for one icon, then its 14-byte entry. The size must be that of the image itself,
// and the closing 1 is the image's number, matching the ICON resource named "1" in
// PackageResources.
TBytes BuildIconGroup(std::uint32_t ImageSize) {
  TBytes B;
  Put16(B, 0);
  Put16(B, 1);
  Put16(B, 1);
  Put8(B, 32);
  Put8(B, 32);
  Put8(B, 16);
  Put8(B, 0);
  Put16(B, 1);
  Put16(B, 4);
  Put32(B, ImageSize);
  Put16(B, 1);
  return B;
}

TBytes BuildVersionResource() {
  TBytes Fixed;
  Put32(Fixed, 0xfeef04bdu);
  Put32(Fixed, 0x00010000u);
  Put32(Fixed, 0x00010000u); // file version 1.0
  Put32(Fixed, 0);           // .0.0
  Put32(Fixed, 0x00010000u);
  Put32(Fixed, 0);
  Put32(Fixed, 0x3f);
  Put32(Fixed, 0);
  Put32(Fixed, 4); // 32-bit Windows
  Put32(Fixed, 1); // application
  Put32(Fixed, 0);
  Put32(Fixed, 0);
  Put32(Fixed, 0);
  // The key joins language and code page in hex: 0416 is 1046 and 04E4 is 1252. It must agree with
  // the pair in the Translation block below.
  const TBytes Table =
      VersionBlock("041604E4", 1, {}, 0,
                   {StringBlock("CompanyName", ""), StringBlock("FileVersion", "1.0.0.0"),
                    StringBlock("ProductVersion", "1.0.0.0"), StringBlock("Comments", "")});
  const TBytes Strings = VersionBlock("StringFileInfo", 1, {}, 0, {Table});
  TBytes Translation;
  Put16(Translation, 0x0416);
  Put16(Translation, 1252);
  const TBytes Var = VersionBlock("Translation", 0, Translation, 4, {});
  const TBytes Vars = VersionBlock("VarFileInfo", 1, {}, 0, {Var});
  // 52 is the byte size of Fixed, 13 values of 4 bytes, and has to change if one is added.
  return VersionBlock("VS_VERSION_INFO", 0, Fixed, 52, {Strings, Vars});
}

// The 1 and the 3 match the numbers of names that follow them, so adding a name means raising its
// count as well.
TBytes BuildPackageInfo(const std::string& Package, const std::string& Requires) {
  TBytes B;
  Put32(B, 0x4c000001u);
  Put32(B, 1);
  Put8(B, 0x11);
  PutCString(B, Requires);
  Put32(B, 3);
  Put8(B, 3);
  Put8(B, 0x22);
  PutCString(B, Package);
  Put8(B, 0);
  Put8(B, 0x33);
  PutCString(B, "qzReg");
  Put8(B, 0);
  Put8(B, 0x44);
  PutCString(B, "SysInit");
  Put8(B, 0x55);
  PutCString(B, Package);
  Align4(B);
  return B;
}

TBytes Utf16Text(const std::string& Ascii) {
  TBytes B;
  PutUtf16(B, Ascii);
  return B;
}

std::vector<TFixtureResource> PackageResources(const std::string& Package, bool WithVersion) {
  // The last two characters serve as the version: a name ending in 70 requires vcl70.bpl. A name
  // shorter than two characters makes substr throw.
  const std::string Version = Package.substr(Package.size() - 2);
  // Built once, so that the group entry and the ICON resource agree on the size.
  const TBytes Icon = BuildDib4(32, 32, true);
  std::vector<TFixtureResource> R = {
      {"RCDATA", "PACKAGEINFO", 0, BuildPackageInfo(Package, "vcl" + Version + ".bpl")},
      {"RCDATA", "DESCRIPTION", 0, Utf16Text("TZanHtmlParser (by Vorlund Software)")},
      {"BITMAP", "TZANHTMLPARSER", 1046, BuildDib4(24, 24, false)},
      {"GROUP_ICON", "MAINICON", 1046, BuildIconGroup(static_cast<std::uint32_t>(Icon.size()))},
      {"ICON", "1", 1046, Icon}};
  if (WithVersion) R.push_back({"VERSION", "1", 1046, BuildVersionResource()});
  return R;
}

TBytes BuildElf(bool Is64, const TBytes& ResourceSection,
                const std::vector<TFixtureSymbol>& Symbols) {
  // Contents first, after the ELF header; the section table last.
  const std::size_t HeaderSize = Is64 ? 64 : 52;
  // The header is left as zeros until the end, since it needs the section table's offset and the
  // number of sections.
  TBytes B(HeaderSize, 0);

  // The leading zero byte makes offset 0 the empty name, which the null symbol uses.
  TBytes DynStr = {0};
  TBytes DynSym(Is64 ? 24 : 16, 0); // symbol 0 is the null symbol
  for (const auto& S : Symbols) {
    const auto NameOffset = static_cast<std::uint32_t>(DynStr.size());
    PutCString(DynStr, S.Name);
    // The high half is the global binding and the low half the type, so a function gets 0x12 and a
    // data object 0x11.
    const std::uint8_t Info = static_cast<std::uint8_t>((1 << 4) | (S.Function ? 2 : 1));
    const std::uint16_t Section = S.Defined ? 1 : 0;
    // The two classes order the fields differently: 64-bit entries put info and section before
    // value and size, 32-bit ones after. The sizes come to 24 and 16 bytes.
    if (Is64) {
      Put32(DynSym, NameOffset);
      Put8(DynSym, Info);
      Put8(DynSym, 0);
      Put16(DynSym, Section);
      Put64(DynSym, 0x1000);
      Put64(DynSym, 16);
    } else {
      Put32(DynSym, NameOffset);
      Put32(DynSym, 0x1000);
      Put32(DynSym, 16);
      Put8(DynSym, Info);
      Put8(DynSym, 0);
      Put16(DynSym, Section);
    }
  }
  struct TSection {
    std::string Name;
    std::uint32_t Type;
    std::uint64_t Flags;
    const TBytes* Data;
    std::uint32_t Link;
    std::uint64_t EntrySize;
  };
  // The order matters: the link value 2 of .dynsym is the index of .dynstr, so a section put in
  // front of it would break the link.
  std::vector<TSection> Sections = {{"", 0, 0, nullptr, 0, 0},
                                    {".dynsym", 11, 2, &DynSym, 2, Is64 ? 24u : 16u},
                                    {".dynstr", 3, 2, &DynStr, 0, 0}};
  if (!ResourceSection.empty()) Sections.push_back({"qzres", 1, 2, &ResourceSection, 0, 0});
  TBytes ShStr = {0};
  // This must stay the last section, because the header names it as size() - 1.
  Sections.push_back({".shstrtab", 3, 0, &ShStr, 0, 0});
  std::vector<std::uint32_t> NameOffsets;
  // All names are added before any content is copied. The name table is itself a section, so its
  // size and bytes must be final by then.
  for (const auto& S : Sections) {
    NameOffsets.push_back(S.Name.empty() ? 0 : static_cast<std::uint32_t>(ShStr.size()));
    if (!S.Name.empty()) PutCString(ShStr, S.Name);
  }
  std::vector<std::uint64_t> Offsets;
  for (const auto& S : Sections) {
    Align4(B);
    if (Is64)
      while (B.size() % 8 != 0) B.push_back(0);
    // The null section has no data and keeps offset 0.
    Offsets.push_back(S.Data ? B.size() : 0);
    if (S.Data) B.insert(B.end(), S.Data->begin(), S.Data->end());
  }
  while (B.size() % 8 != 0) B.push_back(0);
  const std::uint64_t TableOffset = B.size();
  for (std::size_t I = 0; I < Sections.size(); ++I) {
    const auto& S = Sections[I];
    const std::uint64_t Size = S.Data ? S.Data->size() : 0;
    Put32(B, NameOffsets[I]);
    Put32(B, S.Type);
    PutAddr(B, Is64, S.Flags);
    PutAddr(B, Is64, 0);
    PutAddr(B, Is64, Offsets[I]);
    PutAddr(B, Is64, Size);
    Put32(B, S.Link);
    Put32(B, 0);
    PutAddr(B, Is64, 4);
    PutAddr(B, Is64, S.EntrySize);
  }

  // The ELF header.
  TBytes H = {0x7f, 'E', 'L', 'F', static_cast<std::uint8_t>(Is64 ? 2 : 1), 1, 1, 0};
  H.resize(16, 0);
  Put16(H, 3);                   // ET_DYN
  Put16(H, Is64 ? 62 : 3);       // x86-64, i386
  Put32(H, 1);                   // version
  PutAddr(H, Is64, 0);           // entry
  PutAddr(H, Is64, 0);           // program headers: none
  PutAddr(H, Is64, TableOffset); // sections
  Put32(H, 0);                   // flags
  Put16(H, static_cast<std::uint16_t>(HeaderSize));
  // The program header entry size is given although the next field says there are none.
  Put16(H, Is64 ? 56 : 32);
  Put16(H, 0);
  Put16(H, Is64 ? 64 : 40);
  Put16(H, static_cast<std::uint16_t>(Sections.size()));
  Put16(H, static_cast<std::uint16_t>(Sections.size() - 1));
  // H must come to exactly HeaderSize bytes, 64 or 52, or this would copy past its end or cut it
  // off.
  std::memcpy(B.data(), H.data(), HeaderSize);
  return B;
}

// Reads back the offset that BuildElf stored in the header, from the highest byte down, so 34 12
// 00 00 gives 0x1234. The vector must hold at least the header, since nothing is checked.
std::uint64_t ElfSectionTableOffset(const TBytes& Elf, bool Is64) {
  std::uint64_t V = 0;
  const std::size_t At = Is64 ? 40 : 32;
  for (int I = (Is64 ? 8 : 4) - 1; I >= 0; --I)
    V = (V << 8) | Elf[At + static_cast<std::size_t>(I)];
  return V;
}

} // namespace qzpkg_test
