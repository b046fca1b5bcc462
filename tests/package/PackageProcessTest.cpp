// Both packages in one process, each driven by its own runtime, and the component of each
// compared with one created directly from the plain library. Also the readers of resource
// sections and PACKAGEINFO on corrupt input.

#include "EventLog.h"
#include "TestHost.h"

#include "framework/runtime/PackageInfo.h"
#include "framework/runtime/Resources.h"
#include "framework/runtime/RuntimeHost.h"
#include "parser/ZanHtmlParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

std::vector<std::string> SampleDocument() {
  return {std::begin(zan_test::SampleLines), std::end(zan_test::SampleLines)};
}

// Parses the lines with the plain library and returns one text line per event in the order raised.
// The packages' results are compared with this log.
std::vector<std::string> ParseDirectly(const std::vector<std::string>& Lines) {
  zan::TZanHtmlParser Parser;
  std::vector<std::string> Log;
  using zan_test::TokenLine;
  auto Token = [&](const char* Kind) {
    // Log is captured by reference, since it lives to the end of the parse. Kind is copied because
    // the parameter is gone when the handler runs; it points to a literal, which stays valid.
    return zan::THtmlTokenEvent::From(
        [&Log, Kind](zan::TObject*, std::string T) { Log.push_back(TokenLine(Kind, T)); });
  };
  Parser.OnBlock = Token("Block");
  Parser.OnText = Token("Text");
  Parser.OnComment = Token("Comment");
  Parser.OnScript = Token("Script");
  Parser.OnDTDTag = Token("DTD");
  Parser.OnTag = zan::THtmlTagEvent::From([&](zan::TObject*, std::string N, zan::TStringList* A) {
    // TagLine copies the attributes into the log line during the call, so nothing depends on the
    // list afterwards.
    Log.push_back(zan_test::TagLine(N, A));
  });
  Parser.OnError =
      zan::THtmlErrorEvent::From([&](zan::TObject*, std::int32_t E, std::int32_t P, bool&) {
        Log.push_back(zan_test::ErrorLine(E, P));
      });
  for (const auto& L : Lines) Parser.Content()->Add(L);
  Parser.Parse();
  return Log;
}

TEST(PackagesInOneProcess, BothLoadRegisterAndParseLikeTheDirectComponent) {
  // Both packages are loaded before either is registered, so each runtime has to find its own
  // package while the other is present.
  void* Qz70 = zan::rt70::testhost::Load(ZAN_TEST_QZ70);
  void* Qz60 = zan::rt60::testhost::Load(ZAN_TEST_QZ60);
  EXPECT_EQ(zan::rt70::testhost::Register(Qz70), 1);
  EXPECT_EQ(zan::rt60::testhost::Register(Qz60), 1);

  // Each runtime lists its own package and shows the page with the one class.
  EXPECT_EQ(zan::rt70::testhost::ModuleUnitNames(), std::vector<std::string>{"qz70"});
  EXPECT_EQ(zan::rt60::testhost::ModuleUnitNames(), std::vector<std::string>{"qz60"});
  const std::vector<std::string> Expected{"TZanHtmlParser"};
  EXPECT_EQ(zan::rt70::testhost::PageClasses("Vorlund"), Expected);
  EXPECT_EQ(zan::rt60::testhost::PageClasses("Vorlund"), Expected);

  const auto Direct = ParseDirectly(SampleDocument());
  // Guards the comparisons below: if parsing raised few or no events, equal logs would prove
  // little.
  ASSERT_GT(Direct.size(), 20u);
  EXPECT_EQ(zan::rt70::testhost::ParseByClassName(SampleDocument()), Direct);
  EXPECT_EQ(zan::rt60::testhost::ParseByClassName(SampleDocument()), Direct);

  // Stop and unload in the reverse order of loading.
  zan::rt60::testhost::Unload(Qz60);
  zan::rt70::testhost::Unload(Qz70);
  EXPECT_TRUE(zan::rt70::testhost::ModuleUnitNames().empty());
  EXPECT_TRUE(zan::rt60::testhost::ModuleUnitNames().empty());
  // Unloading must also take the component off the palette page, not just remove the module from
  // the list.
  EXPECT_TRUE(zan::rt70::testhost::PageClasses("Vorlund").empty());
}

// The C host entry of each version, as a host without either namespace drives them.
TEST(RuntimeHostEntry, LoadsRegistersDescribesAndUnloadsBothVersions) {
  struct {
    const ZanRuntimeHost* Host;
    const char* File;
    // The number of units this package is expected to report; it differs between the two versions.
    int Units;
  } const Cases[] = {{zan_rt70_host(), ZAN_TEST_QZ70, 58}, {zan_rt60_host(), ZAN_TEST_QZ60, 44}};
  for (const auto& C : Cases) {
    // Starts as an empty string, so streaming it into a failure message is valid even if the host
    // wrote nothing.
    char Error[256] = "";
    void* Package = nullptr;
    ASSERT_EQ(C.Host->LoadPackage(C.File, &Package, Error, sizeof Error), 0) << Error;
    EXPECT_EQ(C.Host->UnitCount(Package), C.Units);
    int Count = 0;
    EXPECT_EQ(C.Host->RegisterPackage(Package, &Count, Error, sizeof Error), 0) << Error;
    EXPECT_EQ(Count, 1);
    // The first call has no buffer and only returns the length, without the terminating NUL. The
    // string is sized by it, and the second call passes one byte more so that the NUL falls on the
    // string's own terminator.
    std::string Text(C.Host->DescribePalette(nullptr, 0), '\0');
    C.Host->DescribePalette(Text.data(), Text.size() + 1);
    // With start position 0, rfind can match only at the beginning, so this tests the prefix
    // without searching the whole text.
    EXPECT_EQ(Text.rfind("page\tVorlund\nclass\tTZanHtmlParser\nproperty\tName\t", 0), 0u) << Text;
    EXPECT_NE(Text.find("property\tTextNormalize\tBoolean\tTrue\n"), std::string::npos);
    EXPECT_NE(Text.find("property\tOnDTDTag\tTHtmlTokenEvent\t\n"), std::string::npos);
    EXPECT_EQ(C.Host->UnloadPackage(Package, Error, sizeof Error), 0) << Error;
    // The handle is stale now. The host must recognise that and answer with an error, not use the
    // package a second time.
    EXPECT_EQ(C.Host->UnloadPackage(Package, Error, sizeof Error), -1);
    EXPECT_NE(std::string(Error).find("not loaded"), std::string::npos) << Error;
    EXPECT_EQ(C.Host->LoadPackage("/nonexistent/qz.bpl", &Package, Error, sizeof Error), -1);
    EXPECT_NE(std::string(Error).find("Cannot load package"), std::string::npos) << Error;
  }
}

TEST(PackageNameHash, IsPinnedForTheNamesThePackagesUse) {
  struct {
    const char* Name;
    // The expected value fits in one byte. The value for "qz70" is used again in the
    // PackageInfoReader test.
    int Hash;
  } const Cases[] = {{"vcl70.bpl", 0xB0}, {"vcl60.bpl", 0x85}, {"qz70", 0x13},
                     {"qz60", 0x5A},      {"qzReg", 0xDC},     {"SysInit", 0x8B}};
  for (const auto& C : Cases) EXPECT_EQ(zan::PackageNameHash(C.Name), C.Hash) << C.Name;
  // Upper and lower case give the same hash, so the spelling of a name does not change its value.
  EXPECT_EQ(zan::PackageNameHash("QZREG"), zan::PackageNameHash("qzreg"));
}

std::vector<std::byte> ToBytes(const std::string& S) {
  std::vector<std::byte> B;
  for (char C : S) B.push_back(static_cast<std::byte>(C));
  return B;
}

// A section with one entry: type "T" at 32, name "N" at 34, data at 36 of DataSize bytes.
std::string OneEntrySection(std::uint32_t TypeAt, std::uint32_t NameAt, std::uint32_t DataAt,
                            std::uint32_t DataSize, std::uint32_t Count = 1) {
  // Copies the number's bytes as they lie in memory, so the fields are in the byte order of the
  // machine running the test.
  auto U32 = [](std::uint32_t V) { return std::string(reinterpret_cast<const char*>(&V), 4); };
  // Signature at 0, format at 4 and count at 8 make a header of 12 bytes. The entry follows: type
  // offset at 12, name offset at 16, four zero bytes at 20, data offset at 24 and size at 28. The
  // strings start at 32 and the section is 40 bytes long. The NULs are added as separate strings,
  // because one inside a literal would end it.
  return "QZRS" + U32(1) + U32(Count) + U32(TypeAt) + U32(NameAt) + std::string(4, '\0') +
         U32(DataAt) + U32(DataSize) + "T" + std::string(1, '\0') + "N" + std::string(1, '\0') +
         "DATA";
}

TEST(ResourceSection, ReadsAWellFormedSection) {
  // S must outlive All, since the data of an entry points into the section's bytes.
  const auto S = ToBytes(OneEntrySection(32, 34, 36, 4));
  const auto All = zan::ReadResourceSection(S);
  ASSERT_EQ(All.size(), 1u);
  EXPECT_EQ(All[0].Type, "T");
  EXPECT_EQ(All[0].Name, "N");
  EXPECT_EQ(All[0].Data.size(), 4u);
  // Type and name are found whatever their case, but the next line asks for a language that the
  // entry does not have and gets null.
  EXPECT_NE(zan::FindResource(All, "t", "n"), nullptr);
  EXPECT_EQ(zan::FindResource(All, "T", "N", 1046), nullptr);
}

TEST(ResourceSection, CorruptSectionsAreReportedNeverReadOutOfBounds) {
  struct {
    const char* What;
    std::string Section;
  } const Cases[] = {
      {"empty", ""},
      {"short header", "QZRS\1\0\0"},
      {"wrong signature", "QZRX" + OneEntrySection(32, 34, 36, 4).substr(4)},
      {"unknown format", "QZRS\2\0\0\0\0\0\0\0"},
      {"count beyond the section", OneEntrySection(32, 34, 36, 4, 1000)},
      {"type offset outside", OneEntrySection(4000, 34, 36, 4)},
      {"name without end", OneEntrySection(32, 34, 36, 4).substr(0, 35)},
      {"data outside", OneEntrySection(32, 34, 36, 5)},
      {"data offset wraps", OneEntrySection(32, 34, 0xFFFFFFFF, 2)},
      {"truncated entry table", OneEntrySection(32, 34, 36, 4).substr(0, 20)},
  };
  // Most cases break one field of a valid section. "Data outside" ends at 36 + 5 = 41, one past
  // the 40 bytes. "Data offset wraps" has 0xFFFFFFFF + 2, which is 1 in 32 bits, so a check on a
  // 32-bit sum would accept it. Cutting at 35 keeps the "N" and drops its NUL.
  for (const auto& C : Cases)
    EXPECT_THROW((void)zan::ReadResourceSection(ToBytes(C.Section)), zan::EResourceError) << C.What;
}

// What the writer never writes: the runtime reads it (Lenient), an inspection refuses it
// (Strict) and says which field of which entry is wrong.
TEST(ResourceSection, StrictRefusesWhatTheWriterNeverWrites) {
  std::string Reserved = OneEntrySection(32, 34, 36, 4);
  // The entry starts after the 12-byte header and its reserved field lies 10 bytes in, at offset
  // 22. Setting the low byte makes it 1, as the expected message says.
  Reserved[12 + 10] = '\1';
  std::string EmptyName = OneEntrySection(32, 33, 36, 4); // the NUL after "T"
  std::string Unprintable = OneEntrySection(32, 34, 36, 4);
  // 0x7f is the first value after the printable ASCII range, which ends at 0x7e.
  Unprintable[34] = '\x7f';
  struct {
    const char* What;
    std::string Section;
    const char* Message;
  } const Cases[] = {
      {"reserved field", Reserved, "the reserved field of resource 0 (T N) is 1, not 0"},
      {"empty name", EmptyName, "resource 0 name at offset 33 is empty"},
      {"unprintable name", Unprintable, "resource 0 name at offset 34 is not printable ASCII"},
  };
  for (const auto& C : Cases) {
    const auto Bytes = ToBytes(C.Section);
    // The same bytes must pass the lenient reading, which shows that the refusal below comes from
    // the strict rules and not from a damaged section.
    EXPECT_EQ(zan::ReadResourceSection(Bytes, zan::TResourceCheck::Lenient).size(), 1u) << C.What;
    try {
      (void)zan::ReadResourceSection(Bytes, zan::TResourceCheck::Strict);
      // Reached only if Strict threw nothing; without it an accepted section would pass unnoticed.
      ADD_FAILURE() << C.What << ": accepted";
    } catch (const zan::EResourceError& E) {
      EXPECT_NE(std::string(E.what()).find(C.Message), std::string::npos) << E.what();
    }
  }
}

// The writer's section reads back strictly, with each name stored once and the data aligned.
TEST(ResourceSection, WrittenSectionsReadBack) {
  // Both strings must outlive In, which refers to their bytes. Their lengths, 11 and 3, are not
  // multiples of four, so the writer has to pad between the data blocks.
  const std::string A = "PACKAGEINFO", B = "odd";
  const std::vector<zan::TResource> In = {
      {"RCDATA", "PACKAGEINFO", zan::LangNeutral, std::as_bytes(std::span(A))},
      {"RCDATA", "DESCRIPTION", zan::LangNeutral, std::as_bytes(std::span(B))},
      {"ICON", "1", zan::LangPortugueseBrazil, {}},
  };
  const std::vector<std::byte> Section = zan::WriteResourceSection(In);
  const auto Out = zan::ReadResourceSection(Section, zan::TResourceCheck::Strict);
  ASSERT_EQ(Out.size(), In.size());
  for (std::size_t I = 0; I < In.size(); ++I) {
    EXPECT_EQ(Out[I].Type, In[I].Type);
    EXPECT_EQ(Out[I].Name, In[I].Name);
    EXPECT_EQ(Out[I].Language, In[I].Language);
    ASSERT_EQ(Out[I].Data.size(), In[I].Data.size());
    EXPECT_TRUE(std::equal(Out[I].Data.begin(), Out[I].Data.end(), In[I].Data.begin()));
    // The offset is taken from the section's start: Data points into Section, and each block
    // begins at a multiple of four, the empty one included.
    EXPECT_EQ((Out[I].Data.data() - Section.data()) % 4, 0) << I;
  }
  // "RCDATA" once, and "PACKAGEINFO" as a name apart from the data that spells it.
  const std::string Text(reinterpret_cast<const char*>(Section.data()), Section.size());
  // The first and last occurrence are the same, so the type shared by two entries is stored once.
  EXPECT_EQ(Text.find("RCDATA"), Text.rfind("RCDATA"));
  // The length 3 is given so that the NUL stays in the type. Names end at a NUL when read, so
  // "A\0B" would come back as "A"; the writer refuses it.
  EXPECT_THROW((void)zan::WriteResourceSection(
                   std::vector<zan::TResource>{{std::string("A\0B", 3), "N", 0, {}}}),
               zan::EResourceError);
}

TEST(PackageInfoReader, TruncatedOrCorruptDataIsReported) {
  zan::TPackageInfo Info;
  Info.Flags = 0x4C000001;
  Info.Requires.push_back({0xB0, "vcl70.bpl"});
  Info.Contains.push_back({3, 0x13, "qz70"});
  Info.Package = {0x13, "qz70"};
  const auto Good = zan::WritePackageInfo(Info);
  // The uncut data must be readable first, or the failures below would not show that the cut
  // caused them.
  EXPECT_EQ(zan::ReadPackageInfo(Good).Requires[0].Name, "vcl70.bpl");
  // Every cut before the package's name ends must fail cleanly.
  const std::size_t End = Good.size() - 2; // two bytes of padding after "qz70\0"
  // The last cut removes only the NUL that ends the name. A cut inside the padding would leave the
  // data complete, so the loop stops before it.
  for (std::size_t Cut = 0; Cut < End; ++Cut)
    EXPECT_THROW((void)zan::ReadPackageInfo(std::span(Good.data(), Cut)), zan::EResourceError)
        << Cut;
  auto Huge = Good;
  // Byte 4 is the low byte of the count, right after the four bytes of flags. It now claims 255
  // required packages where one is written, so the reader must run into the end and report it.
  Huge[4] = std::byte{0xFF}; // required count 255
  EXPECT_THROW((void)zan::ReadPackageInfo(Huge), zan::EResourceError);
}

} // namespace
