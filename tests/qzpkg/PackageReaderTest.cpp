// The package file reader on fixture files: ELF images of both sizes, the resource section,
// and what every decoder does with truncated and corrupted input.

#include "ElfImage.h"
#include "ImageResources.h"
#include "PackageFixtures.h"
#include "PackageInfoResource.h"
#include "ResourceSection.h"
#include "TextResource.h"
#include "VersionResource.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace zan::pkgfile;
using qzpkg_test::TBytes;

// The label is taken by value so that it can be moved on; the default serves tests that don't look
// at the name.
TByteView View(const TBytes& B, std::string What = "fixture") {
  return TByteView(B, std::move(What));
}

// Decodes everything a package file holds, as qzpkg info and extract do.
void DecodeAll(const TBytes& File) {
  // The steps follow the layers of the file: image, section, resources, then each resource's own
  // decoder. A fault in an outer layer throws before an inner decoder sees the bytes.
  const TElfImage Image(File, "fixture");
  (void)Image.Exports();
  const TElfSection* Section = Image.FindSection("qzres");
  // Raising the decoders' own exception type lets a file whose section name was damaged count as
  // refused, and keeps the dereference below away from a null pointer.
  if (Section == nullptr) throw EPackageFormatError("no qzres");
  const auto Resources = DecodeResourceSection(Image.SectionData(*Section));
  for (const auto& R : Resources) {
    // The two RCDATA resources are told apart by name, so the name tests come before the type
    // tests. An ICON entry has no branch of its own: its bytes are reached through GROUP_ICON,
    // which is why that call gets the whole list.
    if (R.Name == "PACKAGEINFO")
      (void)DecodePackageInfo(R.Data);
    else if (R.Name == "DESCRIPTION")
      (void)DecodeDescription(R.Data);
    else if (R.Type == "VERSION")
      (void)DecodeVersionResource(R.Data);
    else if (R.Type == "BITMAP")
      (void)BitmapFileFromResource(R.Data);
    else if (R.Type == "GROUP_ICON")
      (void)IconFileFromResources(Resources, R);
  }
}

// The parameter is true for the 64-bit fixture and false for the 32-bit one.
class ElfSizes : public ::testing::TestWithParam<bool> {};

TEST_P(ElfSizes, FindsTheResourcesAndTheExports) {
  const bool Is64 = GetParam();
  // The second member of a symbol is Defined, so dlopen is an import here. It has to be missing
  // from the expected names below, while the dotted name must come through whole.
  const TBytes File = qzpkg_test::BuildElf(
      Is64, qzpkg_test::BuildResourceSection(qzpkg_test::PackageResources("qz60", true)),
      {{"GetPackageInfoTable"}, {"Initialize"}, {"dlopen", false}, {"qzReg.Register"}});
  const TElfImage Image(File, "fixture");
  EXPECT_EQ(Image.Is64Bit(), Is64);
  std::vector<std::string> Names;
  for (const auto& E : Image.Exports()) Names.push_back(E.Name);
  EXPECT_EQ(Names,
            (std::vector<std::string>{"GetPackageInfoTable", "Initialize", "qzReg.Register"}));

  // The count includes the version resource that the true argument asks for. The assertion on it
  // is fatal because the lines after it index the list.
  const auto Resources = DecodeResourceSection(Image.SectionData(*Image.FindSection("qzres")));
  ASSERT_EQ(Resources.size(), 6u);
  EXPECT_EQ(Resources[2].Type, "BITMAP");
  EXPECT_EQ(Resources[2].Name, "TZANHTMLPARSER");
  EXPECT_EQ(Resources[2].Language, 1046);
  // The fixture's names are upper case, so a match on lower case shows that type and name are both
  // compared without regard to case.
  EXPECT_NE(FindResource(Resources, "rcdata", "packageinfo"), nullptr);
  EXPECT_NO_THROW(DecodeAll(File));
}

// The lambda turns the parameter into a readable suffix, so a failure reads Elf32 or Elf64 rather
// than 0 or 1.
INSTANTIATE_TEST_SUITE_P(Both, ElfSizes, ::testing::Values(false, true),
                         [](const auto& Info) { return Info.param ? "Elf64" : "Elf32"; });

TEST(PackageReader, EveryTruncationIsAClearError) {
  for (const bool Is64 : {false, true}) {
    const TBytes File = qzpkg_test::BuildElf(
        Is64, qzpkg_test::BuildResourceSection(qzpkg_test::PackageResources("qz60", true)),
        {{"Initialize"}});
    // The section table sits at the end, so every shorter copy loses part of it.
    for (std::size_t Size = 0; Size < File.size(); ++Size) {
      // Each length gets a vector of its own instead of a shorter view of File, so the bytes that
      // were cut off do not sit right behind the end, where a stray read would find them
      // unnoticed. Size runs from 0 to one less than the full length.
      const TBytes Cut(File.begin(), File.begin() + static_cast<std::ptrdiff_t>(Size));
      EXPECT_THROW(DecodeAll(Cut), EPackageFormatError) << "size " << Size << " of " << File.size();
    }
  }
}

TEST(PackageReader, CorruptedBytesNeverReadOutOfBounds) {
  const TBytes File = qzpkg_test::BuildElf(
      true, qzpkg_test::BuildResourceSection(qzpkg_test::PackageResources("qz60", true)),
      {{"Initialize"}});
  // Each byte set to values that turn offsets and sizes huge or small; the decoders either
  // succeed or raise the format error (the sanitizer build catches any stray read).
  for (std::size_t At = 0; At < File.size(); ++At)
    for (const std::uint8_t Value : {0x00, 0x7f, 0xff}) {
      // Starting from a fresh copy keeps the damage to one byte at a time. Where the byte already
      // holds Value the file is unchanged and simply decodes.
      TBytes Bad = File;
      Bad[At] = Value;
      // Only the format error is caught. Another exception, such as a failed allocation for a huge
      // count, leaves the loop and fails the test.
      try {
        DecodeAll(Bad);
      } catch (const EPackageFormatError&) {}
    }
}

// A single byte is changed per case, and the message must name the part that it broke. At is
// counted from the start of the section: a 12-byte header comes first, then the directory entry of
// resource 0, hence the sums starting with 12.
TEST(PackageReader, NamesWhatIsWrong) {
  const TBytes Good = qzpkg_test::BuildResourceSection(qzpkg_test::PackageResources("qz70", false));
  struct TCase {
    const char* Label;
    std::size_t At;
    std::uint8_t Value;
    const char* Message;
  };
  // Offsets ending a four-byte field hit its highest byte: 12 + 19 with value 1 turns the data
  // size 56 into 0x01000038, about 16 MiB. A broken type offset can be reported only by index, as
  // the type is not readable then; the data errors come later and can say RCDATA PACKAGEINFO.
  const TCase Cases[] = {
      {"magic", 0, 'X', "no resource section magic"},
      {"format", 4, 2, "unknown resource section format 2"},
      {"count", 9, 0x10, "directory of"},
      {"type offset", 12 + 3, 0x7f, "resource 0 type"},
      {"data offset", 12 + 15, 0x7f, "resource RCDATA PACKAGEINFO"},
      {"data size", 12 + 19, 0x01, "resource RCDATA PACKAGEINFO"},
      {"reserved", 12 + 10, 1, "reserved field"},
  };
  for (const auto& C : Cases) {
    TBytes Bad = Good;
    Bad[C.At] = C.Value;
    try {
      (void)DecodeResourceSection(View(Bad, "qzres"));
      // Reached only when the decoder accepted the damaged section; without this line such a case
      // would pass silently.
      ADD_FAILURE() << C.Label << ": no error";
    } catch (const EPackageFormatError& E) {
      EXPECT_NE(std::string(E.what()).find(C.Message), std::string::npos)
          << C.Label << ": " << E.what();
    }
  }
  // Four bytes that begin like a Windows executable must be refused by the constructor itself,
  // before a section is asked for.
  EXPECT_THROW(TElfImage(TBytes{'M', 'Z', 0, 0}, "x.bpl"), EPackageFormatError);
}

TEST(PackageInfoDecoder, DecodesTheFieldsAndTheirWords) {
  const TBytes Bytes = qzpkg_test::BuildPackageInfo("qz70", "vcl70.bpl");
  ASSERT_EQ(Bytes.size(), 56u);
  const TPackageInfo Info = DecodePackageInfo(View(Bytes));
  // The value splits into bit 0 (never-build), 0x0c000000, which is 3 shifted left by 26 (the
  // producer), and 0x40000000, which is 1 shifted left by 30 (the module kind). The words expected
  // below come in that order.
  EXPECT_EQ(Info.Flags, 0x4c000001u);
  ASSERT_EQ(Info.Requires.size(), 1u);
  EXPECT_EQ(Info.Requires[0].Name, "vcl70.bpl");
  ASSERT_EQ(Info.Contains.size(), 3u);
  EXPECT_EQ(Info.Contains[0].Name, "qz70");
  EXPECT_EQ(Info.Contains[0].Flags, 3);
  EXPECT_EQ(Info.Contains[2].Name, "SysInit");
  EXPECT_EQ(Info.Package.Name, "qz70");
  // 54 bytes of content are filled up to 56, the next multiple of four.
  EXPECT_EQ(Info.PaddingBytes, 2u);
  EXPECT_EQ(PackageFlagWords(Info.Flags),
            (std::vector<std::string>{"never-build", "design-time and run-time",
                                      "producer code 3 (the framework's own compiler)",
                                      "module kind 1 (package library)"}));
  // 0x0e sets bits 1, 2 and 3. Bits 1 and 2 exclude each other and share one combined text; bit 3
  // adds the second entry. With neither of the two set, as in 0x4c000001, the text is "design-time
  // and run-time".
  EXPECT_EQ(PackageFlagWords(0x0000000e)[0], "design-time only and run-time only (contradictory)");
  EXPECT_EQ(PackageFlagWords(0x0000000e)[1], "skip duplicate-unit check");
  EXPECT_EQ(PackageFlagWords(0x00000100).back(), "reserved bits 0x100");
  EXPECT_EQ(UnitFlagWords(3), (std::vector<std::string>{"main unit", "package unit"}));
  EXPECT_EQ(UnitFlagWords(0), (std::vector<std::string>{"none"}));
  // 0x1c is 4 + 8 + 16, and the words come out from the lowest bit upwards.
  EXPECT_EQ(UnitFlagWords(0x1c),
            (std::vector<std::string>{"weak package unit", "original weak package unit",
                                      "implicitly imported"}));
}

TEST(PackageInfoDecoder, RejectsBadCountsAndPadding) {
  TBytes Bytes = qzpkg_test::BuildPackageInfo("qz70", "vcl70.bpl");
  TBytes HugeCount = Bytes;
  // The count occupies bytes 4 to 7, lowest first. It now claims over a billion names in 56 bytes,
  // which must end in the format error and not in a huge allocation.
  HugeCount[7] = 0x40; // required count 0x40000001
  EXPECT_THROW((void)DecodePackageInfo(View(HugeCount)), EPackageFormatError);
  TBytes Dirty = Bytes;
  Dirty.back() = 1;
  EXPECT_THROW((void)DecodePackageInfo(View(Dirty)), EPackageFormatError);
  // Sizes 0 to 53 are tried, since 54 and 55 lack only padding. Adding 2 on the left avoids an
  // unsigned subtraction that could wrap. The temporary vector lives until the end of the full
  // expression, so the view stays valid during the decode.
  for (std::size_t Size = 0; Size + 2 < Bytes.size(); ++Size) // the padding may go
    EXPECT_THROW((void)DecodePackageInfo(View(TBytes(Bytes.begin(), Bytes.begin() + Size))),
                 EPackageFormatError)
        << Size;
}

TEST(TextDecoder, DescriptionNeedsItsNul) {
  EXPECT_EQ(DecodeDescription(View(qzpkg_test::Utf16Text("TZanHtmlParser (by Vorlund Software)"))),
            "TZanHtmlParser (by Vorlund Software)");
  const TBytes NoNul = {'a', 0, 'b', 0};
  EXPECT_THROW((void)DecodeDescription(View(NoNul)), EPackageFormatError);
  // Three bytes are one UTF-16 unit and half of another.
  const TBytes Odd = {'a', 0, 0};
  EXPECT_THROW((void)DecodeDescription(View(Odd)), EPackageFormatError);
  // D83D DE00 is a valid pair: 0x10000 + (0x3d << 10) + 0x200 gives U+1F600, four bytes in UTF-8.
  // The D800 after it has no partner and becomes U+FFFD (ef bf bd) without swallowing the x that
  // follows.
  const TBytes Surrogates = {0x3d, 0xd8, 0x00, 0xde, 0x00, 0xd8, 'x', 0, 0, 0};
  EXPECT_EQ(DecodeDescription(View(Surrogates)), "\xf0\x9f\x98\x80\xef\xbf\xbdx");
}

TEST(VersionDecoder, ReadsTheFixedPartStringsAndTranslation) {
  const TBytes Bytes = qzpkg_test::BuildVersionResource();
  const TVersionInfo V = DecodeVersionResource(View(Bytes));
  ASSERT_TRUE(V.HasFixedInfo);
  EXPECT_EQ(VersionText(V.Fixed.FileVersion), "1.0.0.0");
  EXPECT_EQ(VersionText(V.Fixed.ProductVersion), "1.0.0.0");
  EXPECT_EQ(FileOSName(V.Fixed.FileOS), "32-bit Windows");
  EXPECT_EQ(FileTypeName(V.Fixed.FileType), "application");
  EXPECT_EQ(FileFlagsText(V.Fixed.FileFlags), "none");
  ASSERT_EQ(V.StringTables.size(), 1u);
  EXPECT_EQ(V.StringTables[0].Key, "041604E4");
  const auto& S = V.StringTables[0].Strings;
  ASSERT_EQ(S.size(), 4u);
  EXPECT_EQ(S[1], (std::pair<std::string, std::string>{"FileVersion", "1.0.0.0"}));
  // A string with an empty value keeps its place in the table instead of being dropped.
  EXPECT_EQ(S[0].second, "");
  ASSERT_EQ(V.Translations.size(), 1u);
  // 1252 is 0x04E4, so this pair agrees with the table key 041604E4.
  EXPECT_EQ(V.Translations[0], (std::pair<std::uint16_t, std::uint16_t>{0x0416, 1252}));

  // Unlike the package info, no shorter length is accepted here, not even one byte less.
  for (std::size_t Size = 0; Size < Bytes.size(); ++Size)
    EXPECT_THROW((void)DecodeVersionResource(View(TBytes(Bytes.begin(), Bytes.begin() + Size))),
                 EPackageFormatError)
        << Size;
  TBytes BadSignature = Bytes;
  // The block starts with 6 bytes of header and a 32-byte UTF-16 key with its NUL; 38 is rounded
  // up to 40, where the fixed part begins. The exclusive or changes the byte whatever it held.
  BadSignature[40] ^= 0xff; // inside the fixed part's signature
  EXPECT_THROW((void)DecodeVersionResource(View(BadSignature)), EPackageFormatError);
}

// The top byte is widened before its shift because a value of 0x80 or more, promoted to int, would
// not fit after moving 24 bits. Indexes are not checked, so callers assert the size first.
std::uint32_t Le32(const std::vector<std::uint8_t>& B, std::size_t At) {
  return B[At] | (B[At + 1] << 8) | (B[At + 2] << 16) | (std::uint32_t{B[At + 3]} << 24);
}

TEST(ImageDecoder, BitmapFileGetsItsFileHeader) {
  const TBytes Dib = qzpkg_test::BuildDib4(24, 24, false);
  const auto File = BitmapFileFromResource(View(Dib));
  ASSERT_EQ(File.size(), 14 + Dib.size());
  EXPECT_EQ(File[0], 'B');
  EXPECT_EQ(File[1], 'M');
  EXPECT_EQ(Le32(File, 2), File.size());
  EXPECT_EQ(Le32(File, 10), 14u + 40u + 64u); // pixels after the header and 16 colours
  EXPECT_EQ(Le32(File, 14 + 4), 24u);
  TBytes Short(Dib.begin(), Dib.end() - 1);
  EXPECT_THROW((void)BitmapFileFromResource(View(Short)), EPackageFormatError);
  // Bytes 4 to 7 of the DIB are the width; 0x10 in byte 5 adds 4096 to 24.
  TBytes Wide = Dib;
  Wide[5] = 0x10; // width 4120: the pixels no longer fit
  EXPECT_THROW((void)BitmapFileFromResource(View(Wide)), EPackageFormatError);
}

TEST(ImageDecoder, IconFileHoldsTheImages) {
  const TBytes Section =
      qzpkg_test::BuildResourceSection(qzpkg_test::PackageResources("qz70", false));
  const auto Resources = DecodeResourceSection(View(Section, "qzres"));
  const TResourceEntry* Group = FindResource(Resources, "GROUP_ICON", "MAINICON");
  ASSERT_NE(Group, nullptr);
  const auto File = IconFileFromResources(Resources, *Group);
  const TResourceEntry* Image = FindResource(Resources, "ICON", "1");
  ASSERT_EQ(File.size(), 6 + 16 + Image->Data.Size());
  EXPECT_EQ(File[2], 1); // type icon
  EXPECT_EQ(File[4], 1); // one image
  EXPECT_EQ(File[6], 32);
  EXPECT_EQ(File[7], 32);
  EXPECT_EQ(Le32(File, 6 + 8), Image->Data.Size());
  // The file stores the image's position, 6 + 16 = 22, where the group resource names an image by
  // number.
  EXPECT_EQ(Le32(File, 6 + 12), 22u);

  std::vector<TResourceEntry> WithoutImage;
  // The comparison is with the whole type, so GROUP_ICON stays in the copy and the error comes
  // from the image that the group names but the list lacks.
  std::copy_if(Resources.begin(), Resources.end(), std::back_inserter(WithoutImage),
               [](const TResourceEntry& R) { return R.Type != "ICON"; });
  EXPECT_THROW((void)IconFileFromResources(WithoutImage,
                                           *FindResource(WithoutImage, "GROUP_ICON", "MAINICON")),
               EPackageFormatError);
}

} // namespace
