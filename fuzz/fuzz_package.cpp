// The package file readers of qzpkg over arbitrary bytes. The first byte chooses what the rest
// is read as: 0 a whole library file (ELF headers, sections, exports, the resource section
// and every resource in it), 1 a resource section, 2 PACKAGEINFO, 3 DESCRIPTION, 4 a version
// resource, 5 a bitmap, 6 an icon image, 7 an icon group.
//
// Checked on every input: a reader either succeeds or raises EPackageFormatError (any other
// exception escapes and counts as a failure); whatever it hands back lies inside the bytes it
// was given; files made from resources have the size their headers say; texts converted
// from UTF-16 are valid UTF-8.

#include "FuzzCheck.h"

#include "ElfImage.h"
#include "ImageResources.h"
#include "PackageFileError.h"
#include "PackageInfoResource.h"
#include "ResourceSection.h"
#include "TextResource.h"
#include "VersionResource.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pkg = zan::pkgfile;

namespace {

bool Inside(const pkg::TByteView& Part, const pkg::TByteView& Whole) {
  const auto P = Part.Bytes(), W = Whole.Bytes();
  if (P.empty()) return true;
  return P.data() >= W.data() && P.data() + P.size() <= W.data() + W.size();
}

// Lead bytes and continuation bytes in the right order (the shape of UTF-8, not its ranges).
bool ValidUtf8(std::string_view S) {
  for (std::size_t I = 0; I < S.size();) {
    const auto C = static_cast<unsigned char>(S[I]);
    std::size_t N = 0;
    if (C >= 0x80) {
      if ((C & 0xE0) == 0xC0)
        N = 1;
      else if ((C & 0xF0) == 0xE0)
        N = 2;
      else if ((C & 0xF8) == 0xF0)
        N = 3;
      else
        return false;
    }
    if (N > S.size() - I - 1) return false;
    for (std::size_t K = 1; K <= N; ++K)
      if ((static_cast<unsigned char>(S[I + K]) & 0xC0) != 0x80) return false;
    I += N + 1;
  }
  return true;
}

template <class F> void Expecting(F&& Read) {
  try {
    Read();
  } catch (const pkg::EPackageFormatError&) {
    // refused as corrupt: the expected way to fail
  }
}

void CheckText(const std::string& Text) {
  FUZZ_CHECK(ValidUtf8(Text), "not UTF-8: " + Text);
}

void ReadVersion(const pkg::TByteView& R) {
  const pkg::TVersionInfo V = pkg::DecodeVersionResource(R);
  for (const auto& Table : V.StringTables) {
    CheckText(Table.Key);
    for (const auto& [Key, Value] : Table.Strings) {
      CheckText(Key);
      CheckText(Value);
    }
  }
  (void)pkg::VersionText(V.Fixed.FileVersion);
  (void)pkg::FileOSName(V.Fixed.FileOS);
  (void)pkg::FileTypeName(V.Fixed.FileType);
  (void)pkg::FileFlagsText(V.Fixed.FileFlags);
}

void ReadPackageInfo(const pkg::TByteView& R) {
  const pkg::TPackageInfo Info = pkg::DecodePackageInfo(R);
  FUZZ_CHECK(Info.Requires.size() + Info.Contains.size() <= R.Size(), "more names than bytes");
  (void)pkg::PackageFlagWords(Info.Flags);
  for (const auto& U : Info.Contains) (void)pkg::UnitFlagWords(U.Flags);
}

void ReadBitmap(const pkg::TByteView& R) {
  (void)pkg::DecodeDib(R);
  const std::vector<std::uint8_t> File = pkg::BitmapFileFromResource(R);
  FUZZ_CHECK(File.size() == R.Size() + 14, "bitmap file is not header + DIB");
  FUZZ_CHECK(File[0] == 'B' && File[1] == 'M', "bitmap file without BM");
}

void ReadResource(const std::vector<pkg::TResourceEntry>& All, const pkg::TResourceEntry& E) {
  if (E.Type == "PACKAGEINFO") Expecting([&] { ReadPackageInfo(E.Data); });
  if (E.Type == "DESCRIPTION") Expecting([&] { CheckText(pkg::DecodeDescription(E.Data)); });
  if (E.Type == "VERSION") Expecting([&] { ReadVersion(E.Data); });
  if (E.Type == "BITMAP") Expecting([&] { ReadBitmap(E.Data); });
  if (E.Type == "ICON") Expecting([&] { (void)pkg::DecodeDib(E.Data, true); });
  if (E.Type == "GROUP_ICON")
    Expecting([&] {
      (void)pkg::DecodeIconGroup(E.Data);
      (void)pkg::IconFileFromResources(All, E);
    });
}

void ReadSection(const pkg::TByteView& Section) {
  const std::vector<pkg::TResourceEntry> Resources = pkg::DecodeResourceSection(Section);
  for (const auto& E : Resources) {
    FUZZ_CHECK(Inside(E.Data, Section), "resource data outside its section");
    (void)pkg::FindResource(Resources, E.Type, E.Name);
    (void)pkg::LanguageName(E.Language);
    ReadResource(Resources, E);
  }
}

void ReadElf(std::span<const std::uint8_t> Bytes) {
  const pkg::TElfImage Image(Bytes, "fuzz.bpl");
  const pkg::TByteView File(Bytes, "fuzz.bpl");
  for (const auto& S : Image.Sections())
    Expecting([&] { FUZZ_CHECK(Inside(Image.SectionData(S), File), "section outside the file"); });
  Expecting([&] {
    for (const auto& E : Image.Exports()) (void)pkg::ElfSymbolTypeName(E.Type);
  });
  if (const pkg::TElfSection* Res = Image.FindSection(pkg::ResourceSectionName))
    Expecting([&] { ReadSection(Image.SectionData(*Res)); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  const int Kind = Data[0] % 8;
  const std::span<const std::uint8_t> Bytes(Data + 1, Size - 1);
  const pkg::TByteView View(Bytes, "fuzz input");
  Expecting([&] {
    switch (Kind) {
    case 0: ReadElf(Bytes); break;
    case 1: ReadSection(View); break;
    case 2: ReadPackageInfo(View); break;
    case 3:
      CheckText(pkg::Utf16LeToUtf8(View.Sub(0, View.Size() & ~std::size_t{1}, "units")));
      CheckText(pkg::DecodeDescription(View));
      break;
    case 4: ReadVersion(View); break;
    case 5: ReadBitmap(View); break;
    case 6: (void)pkg::DecodeDib(View, true); break;
    case 7: (void)pkg::DecodeIconGroup(View); break;
    }
  });
  return 0;
}
