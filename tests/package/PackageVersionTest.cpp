// Tests of one runtime version and its package, compiled once per version (ZAN_RT_NS rt60 or
// rt70, ZAN_TEST_PACKAGE the package's file, ZAN_TEST_PACKAGE_NAME its unit name).

#include "framework/Component.h"
#include "framework/Strings.h"
#include "framework/runtime/ClassRegistry.h"
#include "framework/runtime/FrameworkUnits.h"
#include "framework/runtime/ModuleList.h"
#include "framework/runtime/PackageInfo.h"
#include "framework/runtime/PackageLoader.h"
#include "framework/runtime/Palette.h"
#include "framework/runtime/Resources.h"
#include "parser/ZanHtmlParser.h"

// After the framework headers: they open this version's namespace as inline first.
#include "EventLog.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>

// Loads one runtime version's package into the test process and checks what that does to the
// module list, the unit start counters, the class registry, the palette and the resources. The
// testhost functions wrap the same loader behind plain types and can drive the parser by class
// name alone. The fixture loads the package before each test and unloads it afterwards unless the
// test did so itself. Module list, registry, palette and counters are process-wide, so a test that
// stops the units must start them again or leave the package unloaded.
#define ZAN_SUITE_(Version) PackageRt##Version
// The extra level lets ZAN_RT_VERSION expand before ## pastes it: 70 gives PackageRt70, whereas
// pasting directly would give PackageRtZAN_RT_VERSION for both versions and their suite names
// would clash.
#define ZAN_SUITE(Version) ZAN_SUITE_(Version)
#define SUITE ZAN_SUITE(ZAN_RT_VERSION)

namespace zan::inline ZAN_RT_NS::testhost {

// The handle crosses this interface as void* so that TestHost.h needs no framework type. Register
// and Unload cast it back unchecked, so they must get a pointer that came from Load of the same
// runtime version.
void* Load(const std::string& FileName) {
  return LoadPackage(FileName);
}
int Register(void* Package) {
  return RegisterPackage(static_cast<HPackage>(Package));
}
void Unload(void* Package) {
  UnloadPackage(static_cast<HPackage>(Package));
}

// The names are copied into strings, so the result stays usable after the package and its class
// infos are gone.
std::vector<std::string> PageClasses(const std::string& Page) {
  std::vector<std::string> Names;
  for (const TClassInfo* C : FindPalettePage(Page).Classes) Names.push_back(C->Name());
  return Names;
}

std::vector<std::string> ModuleUnitNames() {
  std::vector<std::string> Names;
  for (const TLibModule* M : LoadedModules()) Names.push_back(M->UnitName);
  return Names;
}

namespace {

// Finds the property by name in the object's run-time class info, so the caller needs no
// declaration of the class. A missing property or one without a setter becomes an exception here
// rather than a call through nothing.
void SetHandler(TObject& Parser, const char* Property, TMethod Handler) {
  const TPropInfo* P = Parser.ClassInfo().FindProperty(Property);
  if (P == nullptr || !P->Set) throw Exception(std::string("no property ") + Property);
  P->Set(Parser, TPropValue(std::move(Handler)));
}

} // namespace

// Drives the parser without naming its C++ class: creation goes through the registry, handlers and
// Content through properties, and Parse through an export. The class must be in the registry, and
// its package must be the one loaded last, because Parse is looked up in LoadedPackages().back().
std::vector<std::string> ParseByClassName(const std::vector<std::string>& Lines) {
  std::unique_ptr<TComponent> Parser(CreateComponentByClassName("TZanHtmlParser", nullptr));
  // Each handler captures its own copy of this shared pointer, so the log lives as long as any
  // handler that may still write to it.
  auto Log = std::make_shared<std::vector<std::string>>();
  using zan_test::TokenLine;
  // The five token events share one signature, so Kind is what tells their lines apart in the log.
  // The inner handler keeps Kind as a bare pointer, which works because the callers pass string
  // literals.
  auto Token = [&](const char* Property, const char* Kind) {
    SetHandler(*Parser, Property, THtmlTokenEvent::From([Log, Kind](TObject*, std::string T) {
                                    Log->push_back(TokenLine(Kind, T));
                                  }).Method());
  };
  Token("OnBlock", "Block");
  Token("OnText", "Text");
  Token("OnComment", "Comment");
  Token("OnScript", "Script");
  Token("OnDTDTag", "DTD");
  SetHandler(*Parser, "OnTag",
             THtmlTagEvent::From([Log](TObject*, std::string Name, TStringList* A) {
               Log->push_back(zan_test::TagLine(Name, A));
             }).Method());
  // The handler leaves the bool& argument as the parser set it, so logging an error does not
  // change how parsing goes on.
  SetHandler(*Parser, "OnError",
             THtmlErrorEvent::From([Log](TObject*, std::int32_t E, std::int32_t P, bool&) {
               Log->push_back(zan_test::ErrorLine(E, P));
             }).Method());
  // Source lives until this function returns, so it is still there during Parse whether the setter
  // copies the lines or only keeps the pointer.
  TStringList Source;
  for (const auto& L : Lines) Source.Add(L);
  const TPropInfo* Content = Parser->ClassInfo().FindProperty("Content");
  Content->Set(*Parser, TPropValue(static_cast<TObject*>(&Source)));
  // Parse through the package's export, as a host without the class's code calls it.
  auto* Parse = reinterpret_cast<void (*)(TComponent*)>(
      PackageExport(LoadedPackages().back(), "qzReg.TZanHtmlParser.Parse"));
  // The cast above checks nothing, so its signature must match the export exactly. A null symbol
  // has to be caught before the call.
  if (Parse == nullptr) throw Exception("the package does not export qzReg.TZanHtmlParser.Parse");
  Parse(Parser.get());
  // Returns a copy, since the handlers inside Parser share the log until Parser is destroyed.
  return *Log;
}

} // namespace zan::inline ZAN_RT_NS::testhost

namespace {

using namespace zan;

const std::string PackageFile = ZAN_TEST_PACKAGE;
const std::string PackageName = ZAN_TEST_PACKAGE_NAME;
// The count is the framework units plus two, SysInit in front and qzReg at the end: 56 + 2 = 58
// for version 70 and 42 + 2 = 44 for version 60.
constexpr int ExpectedUnits = ZAN_RT_VERSION == 70 ? 58 : 44;

// Appends to Store and returns a view of it, so Store must start empty for an exact result, and
// the view is valid only until Store grows or is destroyed.
std::span<const std::byte> Bytes(std::initializer_list<int> List, std::vector<std::byte>& Store) {
  for (int B : List) Store.push_back(static_cast<std::byte>(B));
  return Store;
}

// One package loaded for the test's duration.
class SUITE : public ::testing::Test {
protected:
  void SetUp() override { Package = LoadPackage(PackageFile); }
  // Some tests unload the package themselves, and a second UnloadPackage throws, so the handle is
  // checked first.
  void TearDown() override {
    if (IsPackageLoaded(Package)) UnloadPackage(Package);
  }

  // A missing resource is recorded as a failure without ending the test, and an empty TResource is
  // returned. Callers therefore assert the size before they index into the data.
  TResource Resource(const char* Type, const char* Name) {
    TResource R;
    EXPECT_TRUE(FindModuleResource(PackageModule(Package), Type, Name, R)) << Type << " " << Name;
    return R;
  }

  // F must be the exact function pointer type of the export, as the cast is unchecked. A missing
  // symbol is only recorded as a failure and comes back as null.
  template <class F> F Export(const char* Name) {
    void* Sym = PackageExport(Package, Name);
    EXPECT_NE(Sym, nullptr) << Name;
    return reinterpret_cast<F>(Sym);
  }

  // Keeps its old value after UnloadPackage, which is why IsPackageLoaded and not a null test
  // decides whether there is something to unload.
  HPackage Package = nullptr;
};

TEST_F(SUITE, LoadingListsTheModuleAndStartsTheUnits) {
  TLibModule* Module = FindModuleByUnitName(PackageName);
  ASSERT_NE(Module, nullptr);
  EXPECT_EQ(Module, &PackageModule(Package));
  // Looks up the module that the exported code lies in, which proves that the listed instance is
  // the package itself and not the test program.
  EXPECT_EQ(Module->Instance, InstanceOfAddress(PackageExport(Package, "Initialize")));
  EXPECT_EQ(Module->StartedUnits, ExpectedUnits);
  EXPECT_TRUE(IsRuntimeStarted());
  // Start counters run downwards: 0 means stopped, -1 started once, -2 started by two tables.
  EXPECT_EQ(SystemStartCounter(), -1);
  EXPECT_EQ(ClassRegistryStartCounter(), -1);
  EXPECT_EQ(Export<int (*)()>("qzReg.StartCounter")(), -1);
  EXPECT_NE(FindClass("TComponent"), nullptr);

  // With its only package gone the runtime stops as well, so the framework's own classes such as
  // TComponent leave the registry too.
  UnloadPackage(Package);
  EXPECT_EQ(FindModuleByUnitName(PackageName), nullptr);
  EXPECT_FALSE(IsRuntimeStarted());
  EXPECT_EQ(SystemStartCounter(), 0);
  EXPECT_EQ(FindClass("TComponent"), nullptr);
}

TEST_F(SUITE, UnitTableRunsSysInitSystemFrameworkUnitsAndQzRegLast) {
  const TPackageInfoTable* Table = PackageUnitTable(Package);
  ASSERT_NE(Table, nullptr);
  ASSERT_EQ(Table->UnitCount, ExpectedUnits);
  // This equality keeps the loop below in range: it reads U[I + 1] for each framework unit, and
  // the last of these is U[UnitCount - 2].
  ASSERT_EQ(FrameworkUnits.size() + 2, static_cast<std::size_t>(ExpectedUnits));
  // Compares addresses, so both exports must hand out the very table the loader uses and not an
  // equal copy.
  EXPECT_EQ(Export<const TPackageInfoTable* (*)()>("GetPackageInfoTable")(), Table);
  EXPECT_EQ(
      Export<const TPackageInfoTable* (*)()>((PackageName + ".GetPackageInfoTable").c_str())(),
      Table);

  // The instance that a routine's address belongs to tells whether its code lies in the package or
  // outside it.
  void* const Own = PackageModule(Package).Instance;
  const TUnitEntry* U = Table->UnitInfo;
  // SysInit: counter-only routines of the package itself.
  EXPECT_EQ(InstanceOfAddress(reinterpret_cast<void*>(U[0].Initialization)), Own);
  EXPECT_EQ(FrameworkUnits[0].Name, "System");
  EXPECT_EQ(U[1].Initialization, &SystemInitialization);
  EXPECT_EQ(U[1].Finalization, &SystemFinalization);
  for (std::size_t I = 0; I < FrameworkUnits.size(); ++I) {
    const TFrameworkUnit& Unit = FrameworkUnits[I];
    // The shift by one skips SysInit, so FrameworkUnits[0], System, is matched with U[1].
    const TUnitEntry& E = U[I + 1];
    // A unit with start code of its own is listed with the framework's routine, which lies outside
    // the package. The others get a routine inside the package.
    if (Unit.OwnStartCode) {
      EXPECT_EQ(E.Initialization, Unit.Initialization) << Unit.Name;
      EXPECT_NE(InstanceOfAddress(reinterpret_cast<void*>(E.Initialization)), Own) << Unit.Name;
    } else {
      EXPECT_EQ(InstanceOfAddress(reinterpret_cast<void*>(E.Initialization)), Own) << Unit.Name;
    }
    EXPECT_LE(Unit.SinceVersion, ZAN_RT_VERSION) << Unit.Name;
  }
  // Every unit keeps its own counter: no two entries share a routine.
  for (int I = 0; I < Table->UnitCount; ++I)
    for (int J = I + 1; J < Table->UnitCount; ++J)
      EXPECT_NE(U[I].Initialization, U[J].Initialization) << I << " " << J;
  // qzReg comes last, at index 57 for version 70 and 43 for version 60, so the framework units
  // have started before it does.
  const auto Last = U[Table->UnitCount - 1];
  EXPECT_EQ(reinterpret_cast<void*>(Last.Initialization),
            PackageExport(Package, "qzReg.Initialization"));
  EXPECT_EQ(reinterpret_cast<void*>(Last.Finalization),
            PackageExport(Package, "qzReg.Finalization"));
}

TEST_F(SUITE, ExportsInitializeAndFinalizeUnderBothNames) {
  // Each pair must resolve to one address, so a host may look up either name and reach the same
  // routine.
  EXPECT_EQ(PackageExport(Package, "Initialize"),
            PackageExport(Package, PackageName + ".PackageLoad"));
  EXPECT_EQ(PackageExport(Package, "Finalize"),
            PackageExport(Package, PackageName + ".PackageUnload"));
  for (const char* Name :
       {"qzReg.TTokenKind.TypeInfo", "qzReg.THtmlErrorEvent.TypeInfo",
        "qzReg.THtmlTokenEvent.TypeInfo", "qzReg.THtmlTagEvent.TypeInfo", "qzReg.TZanHtmlParser",
        "qzReg.TZanHtmlParser.TypeInfo", "qzReg.TZanHtmlParser.Create",
        "qzReg.TZanHtmlParser.Destroy", "qzReg.TZanHtmlParser.Parse",
        "qzReg.TZanHtmlParser.SetContent", "qzReg.TZanHtmlParser.ContentChanged",
        "qzReg.TZanHtmlParser.PosProcess", "qzReg.TZanHtmlParser.DoNormalize",
        "qzReg.TZanHtmlParser.TranslateChars", "qzReg.Register"})
    EXPECT_NE(PackageExport(Package, Name), nullptr) << Name;
  EXPECT_NE(PackageExport(Package, PackageName + ".Initialization"), nullptr);
}

TEST_F(SUITE, RegisterPutsExactlyTheParserOnVorlund) {
  // Loading alone puts nothing on the page; the class appears only through RegisterPackage.
  EXPECT_TRUE(FindPalettePage("Vorlund").Classes.empty());
  EXPECT_EQ(RegisterPackage(Package), 1);
  const TPalettePage Page = FindPalettePage("Vorlund");
  ASSERT_EQ(Page.Classes.size(), 1u);
  EXPECT_EQ(Page.Classes[0]->Name(), "TZanHtmlParser");
  // Compares pointers: palette, registry and export must share one class info, not three equal
  // ones.
  EXPECT_EQ(Page.Classes[0], Export<const TClassInfo* (*)()>("qzReg.TZanHtmlParser")());
  EXPECT_EQ(FindClass("TZanHtmlParser"), Page.Classes[0]);

  // Unloading takes the class off the palette and out of the registry.
  UnloadPackage(Package);
  EXPECT_TRUE(FindPalettePage("Vorlund").Classes.empty());
  EXPECT_EQ(FindClass("TZanHtmlParser"), nullptr);
}

TEST_F(SUITE, PackageInfoIsByteExact) {
  const std::uint8_t Own = ZAN_RT_VERSION == 70 ? 0x13 : 0x5A;      // "qz70" / "qz60"
  const std::uint8_t Requires = ZAN_RT_VERSION == 70 ? 0xB0 : 0x85; // "vcl70.bpl" / "vcl60.bpl"
  const char V = ZAN_RT_VERSION == 70 ? '7' : '6';
  std::vector<std::byte> Expected;
  // Flags come first, low byte first, so 01 00 00 4C reads as 0x4C000001. Then follow a count of 1
  // and the required package as name byte, name and NUL, and a count of 3 with a flags byte before
  // each such entry. The package's own name comes last, without flags. That makes 54 bytes, and
  // two zeros bring it to 56.
  Bytes({0x01, 0x00, 0x00, 0x4C, 1,   0,   0,   0,   Requires, 'v', 'c', 'l',  V,   '0',
         '.',  'b',  'p',  'l',  0,   3,   0,   0,   0,        3,   Own, 'q',  'z', V,
         '0',  0,    0,    0xDC, 'q', 'z', 'R', 'e', 'g',      0,   0,   0x8B, 'S', 'y',
         's',  'I',  'n',  'i',  't', 0,   Own, 'q', 'z',      V,   '0', 0,    0,   0},
        Expected);
  ASSERT_EQ(Expected.size(), 56u);
  const TResource R = Resource("RCDATA", "PACKAGEINFO");
  EXPECT_EQ(R.Language, LangNeutral);
  EXPECT_EQ(std::vector<std::byte>(R.Data.begin(), R.Data.end()), Expected);

  const TPackageInfo Info = ReadPackageInfo(R.Data);
  EXPECT_EQ(Info.Flags, 0x4C000001u);
  ASSERT_EQ(Info.Contains.size(), 3u);
  // The flags byte 3 in front of the package's unit is these two bits together.
  EXPECT_EQ(Info.Contains[0].Flags, ufMainUnit | ufPackageUnit);
  EXPECT_EQ(Info.Package.Name, PackageName);
}

TEST_F(SUITE, DescriptionOptionsAndImages) {
  const TResource D = Resource("RCDATA", "DESCRIPTION");
  const std::string Text = "TZanHtmlParser (by Vorlund Software)";
  // Two bytes for each of the 36 characters and for the closing NUL: 2 * 37 = 74. The loop runs to
  // I == Text.size() so that it checks the NUL as well.
  ASSERT_EQ(D.Data.size(), 2 * (Text.size() + 1));
  for (std::size_t I = 0; I <= Text.size(); ++I) {
    EXPECT_EQ(static_cast<char>(D.Data[2 * I]), I < Text.size() ? Text[I] : '\0');
    EXPECT_EQ(D.Data[2 * I + 1], std::byte{0});
  }
  const TResource O = Resource("RCDATA", "PACKAGEOPTIONS");
  ASSERT_GE(O.Data.size(), 17u + 3 + Text.size() + 1);
  EXPECT_EQ(O.Data.back(), std::byte{0});
  // Counted from the end there are the NUL, the 36 characters and then the length byte, hence size
  // - 36 - 2.
  EXPECT_EQ(static_cast<std::size_t>(O.Data[O.Data.size() - Text.size() - 2]), Text.size());

  // Builds the value from single bytes, low byte first, so it depends neither on alignment nor on
  // the byte order of the machine.
  auto U32 = [](std::span<const std::byte> S, std::size_t At) {
    std::uint32_t V = 0;
    for (int I = 0; I < 4; ++I) V |= std::to_integer<std::uint32_t>(S[At + I]) << (8 * I);
    return V;
  };
  const TResource B = Resource("BITMAP", "TZANHTMLPARSER");
  EXPECT_EQ(B.Language, LangPortugueseBrazil);
  // A 40-byte header, 16 colours of 4 bytes and 24 rows of 12 bytes, as 24 pixels of 4 bits fill
  // 12 bytes: 392 in all.
  ASSERT_EQ(B.Data.size(), 40u + 64 + 24 * 12);
  EXPECT_EQ(U32(B.Data, 4), 24u);                   // width
  EXPECT_EQ(U32(B.Data, 8), 24u);                   // height
  // Offset 12 holds two 16-bit fields, the planes in the low half and the bits per pixel in the
  // high half.
  EXPECT_EQ(U32(B.Data, 12) >> 16, 4u);             // bits per pixel
  EXPECT_EQ(U32(B.Data, 16), 0u);                   // uncompressed
  EXPECT_EQ(U32(B.Data, 40 + 4 * 15), 0x00FFFFFFu); // white is the last colour

  const TResource G = Resource("GROUP_ICON", "MAINICON");
  EXPECT_EQ(G.Language, LangPortugueseBrazil);
  // A 6-byte group header and one 14-byte entry. The entry's last fields are the image size at
  // offset 14 and the image id at 18.
  ASSERT_EQ(G.Data.size(), 20u);
  EXPECT_EQ(U32(G.Data, 2) & 0xFFFF, 1u);         // an icon group
  EXPECT_EQ(U32(G.Data, 4) & 0xFFFF, 1u);         // one image
  EXPECT_EQ(std::to_integer<int>(G.Data[6]), 32); // 32 pixels wide
  EXPECT_EQ(std::to_integer<int>(G.Data[8]), 16); // 16 colours
  EXPECT_EQ(std::to_integer<int>(G.Data[18]), 1); // image id 1
  const TResource I = Resource("ICON", "1");
  EXPECT_EQ(U32(G.Data, 14), I.Data.size());
  EXPECT_EQ(U32(I.Data, 8), 64u); // XOR and AND masks: twice the height
}

TEST_F(SUITE, VersionResourceOnlyInQz60) {
  TResource V;
  const bool Has = FindModuleResource(PackageModule(Package), "VERSION", "1", V);
  if (ZAN_RT_VERSION == 70) {
    EXPECT_FALSE(Has);
    return;
  }
  ASSERT_TRUE(Has);
  EXPECT_EQ(V.Language, LangPortugueseBrazil);
  // Puts a zero byte after each character, which is correct UTF-16 only for ASCII text such as the
  // keys searched here.
  auto Utf16 = [](const std::string& S) {
    std::string W;
    for (char C : S) W += {C, '\0'};
    return W;
  };
  const std::string Block(reinterpret_cast<const char*>(V.Data.data()), V.Data.size());
  // The block's first 16-bit word is its own length. Without the unsigned casts a byte of 0x80 or
  // more would turn negative where char is signed and spoil the sum.
  EXPECT_EQ(static_cast<std::size_t>(static_cast<unsigned char>(Block[0]) |
                                     static_cast<unsigned char>(Block[1]) << 8),
            Block.size());
  // The key starts at 6 because three 16-bit words precede it: length, value length and type.
  EXPECT_EQ(Block.find(Utf16("VS_VERSION_INFO")), 6u);
  const std::size_t Fixed = 40; // 6 + 32 bytes of key, padded to 4
  const std::string Signature = "\xBD\x04\xEF\xFE";
  EXPECT_EQ(Block.substr(Fixed, 4), Signature);
  // The explicit length is needed because the literal contains NULs and would otherwise end at the
  // first one, giving an empty string.
  EXPECT_EQ(Block.substr(Fixed + 8, 8), std::string("\0\0\1\0\0\0\0\0", 8)); // 1.0.0.0
  EXPECT_NE(Block.find(Utf16("041604E4")), std::string::npos);
  // Key, NUL and padding to four bytes, then the value.
  EXPECT_NE(Block.find(Utf16("FileVersion") + std::string(4, '\0') + Utf16("1.0.0.0")),
            std::string::npos);
  // Only two zeros here: the 6-byte header, 28 bytes of key and the NUL end at 36, already a
  // multiple of four. FileVersion ends at 30 and needs two more bytes.
  EXPECT_NE(Block.find(Utf16("ProductVersion") + std::string(2, '\0') + Utf16("1.0.0.0")),
            std::string::npos);
  // The same pair as in the key 041604E4, language 0x0416 and code page 0x04E4, stored as two
  // words with the low byte first.
  EXPECT_NE(Block.find(Utf16("Translation") + std::string(4, '\0') + "\x16\x04\xE4\x04"),
            std::string::npos);
}

// qzReg listed by an application's own table as well: its table is built at the first
// initialization and released by the finalization that balances it.
TEST_F(SUITE, QzRegInTwoTablesStartsAndStopsOnce) {
  auto Counter = Export<int (*)()>("qzReg.StartCounter");
  using TTranslate = void (*)(const TComponent*, std::string_view, std::string*);
  auto Translate = Export<TTranslate>("qzReg.TZanHtmlParser.TranslateChars");
  auto Create = Export<TComponent* (*)(TComponent*)>("qzReg.TZanHtmlParser.Create");
  // The parser's code lies in the package. As a local it is destroyed before TearDown unloads that
  // package.
  std::unique_ptr<TComponent> Parser(Create(nullptr));
  // Shows whether the entity table exists: with it "&amp;" becomes "&", without it the name is
  // unknown and the text stays as it is.
  auto Decode = [&] {
    std::string Out;
    Translate(Parser.get(), "&amp;", &Out);
    return Out;
  };

  // The entry uses the package's own exported routines, so both tables count on the same counter.
  const TUnitEntry AppUnits[] = {
      {reinterpret_cast<TUnitProc>(PackageExport(Package, "qzReg.Initialization")),
       reinterpret_cast<TUnitProc>(PackageExport(Package, "qzReg.Finalization"))}};
  const TPackageInfoTable AppTable{1, AppUnits};
  TLibModule App;

  EXPECT_EQ(Counter(), -1);
  EXPECT_EQ(Decode(), "&");
  PackageLoad(&AppTable, &App);
  EXPECT_EQ(Counter(), -2);
  Export<void (*)()>("Finalize")(); // the package stops first: the table stays
  EXPECT_EQ(Counter(), -1);
  EXPECT_EQ(Decode(), "&");
  PackageUnload(&AppTable, &App); // the balancing stop releases it
  EXPECT_EQ(Counter(), 0);
  EXPECT_EQ(Decode(), "&amp;");
  // Starts the units again, which rebuilds the table and lets TearDown unload a package that is
  // running.
  Export<void (*)()>("Initialize")();
  EXPECT_EQ(Counter(), -1);
  EXPECT_EQ(Decode(), "&");
}

TEST_F(SUITE, BadInputGivesClearErrors) {
  // Only EPackageError is caught. An exception of another type leaves the lambda and fails the
  // test.
  auto ExpectError = [](auto&& Call, const std::string& Part) {
    try {
      Call();
      ADD_FAILURE() << "no error, expected one with: " << Part;
    } catch (const EPackageError& E) {
      EXPECT_NE(std::string(E.what()).find(Part), std::string::npos) << E.what();
    }
  };
  ExpectError([&] { (void)LoadPackage(PackageFile); }, "loaded already");
  // The same file under another path name is the same package.
  const std::string Dir = PackageFile.substr(0, PackageFile.rfind('/'));
  ExpectError([&] { (void)LoadPackage(Dir + "/./" + PackageName + ".bpl"); }, "loaded already");

  const std::string Text = ::testing::TempDir() + "not_a_package_" + PackageName + ".bpl";
  // The temporary stream is closed at the end of this statement, so the text is on disk before
  // LoadPackage opens the file.
  std::ofstream(Text) << "just some text\n";
  ExpectError([&] { (void)LoadPackage(Text); }, "Cannot load package '" + Text + "'");
  ExpectError([&] { (void)LoadPackage(Text + ".missing"); }, "Cannot load package");
  ExpectError([&] { (void)LoadPackage(ZAN_TEST_NO_EXPORTS); }, "it is no package");

  UnloadPackage(Package);
  // Package still holds the old handle, so this checks that a stale handle is reported, with a
  // message different from the one for null.
  ExpectError([&] { UnloadPackage(Package); }, "is not loaded");
  ExpectError([&] { UnloadPackage(nullptr); }, "no loaded package");
  ExpectError([&] { (void)RegisterPackage(Package); }, "is not loaded");
  // The package loads again after all that.
  Package = LoadPackage(PackageFile);
  EXPECT_TRUE(IsPackageLoaded(Package));
}

} // namespace
