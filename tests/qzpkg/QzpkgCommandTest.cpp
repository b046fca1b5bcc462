// The qzpkg command as a user runs it, on the two packages of this build: what info,
// resources, extract and palette print, the files extract writes, the form commands, and
// exit status and message for damaged packages and wrong usage.

#include "ElfImage.h"
#include "PackageFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// Status keeps -1 when there is no normal exit; a real exit status lies in 0 to 255, so the two
// can't be confused.
struct TResult {
  int Status = -1;
  std::string Out, Err;
};

// A file that cannot be opened gives an empty string, not an error. Binary mode keeps the bytes as
// they are, which the image tests rely on.
std::string Slurp(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// ctest runs each test as a process of its own, in parallel: names carry the process id.
std::string Temp(const std::string& Name) {
  // The same Name gives the same path throughout one process, so a test can call this again
  // instead of keeping the path.
  return ::testing::TempDir() + "qzpkg_test_" + std::to_string(getpid()) + "_" + Name;
}

// Runs qzpkg with Args through the shell; Environment (NAME=value ...) goes before the
// command, StandardOutput replaces the file that catches its output (as in >/dev/full).
TResult RunQzpkg(const std::string& Args, const std::string& Environment = "",
                 const std::string& StandardOutput = "") {
  // Both names are fixed per process, so runs must follow one another; each run truncates the
  // files anew and removes them at the end.
  const std::string Out = Temp("stdout"), Err = Temp("stderr");
  // Args goes to the shell unquoted, which lets a case add a redirection such as </dev/zero.
  // Callers therefore put single quotes round their own paths. The program and both output paths
  // are quoted here.
  const std::string Command = Environment + " '" + QZPKG_EXE + "' " + Args + " >'" +
                              (StandardOutput.empty() ? Out : StandardOutput) + "' 2>'" + Err + "'";
  const int Raw = std::system(Command.c_str());
  TResult R;
  // The expectation is not fatal, so the output is still collected and the caller can show it.
  EXPECT_TRUE(WIFEXITED(Raw)) << "qzpkg did not exit normally: " << Args;
  R.Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
  // When StandardOutput was given, the file Out was not created and R.Out is empty.
  R.Out = Slurp(Out);
  R.Err = Slurp(Err);
  std::remove(Out.c_str());
  std::remove(Err.c_str());
  return R;
}

bool Has(const std::string& Text, const std::string& Part) {
  return Text.find(Part) != std::string::npos;
}

// Reads from the highest byte down: 16 04 gives 0x04, then 0x0416. The cast stops a char of 0x80
// or more from being sign-extended over the bytes above it, and at() throws on a short file
// instead of reading past its end.
std::uint32_t Le(const std::string& B, std::size_t At, int Bytes) {
  std::uint32_t V = 0;
  for (int I = Bytes - 1; I >= 0; --I) V = (V << 8) | static_cast<unsigned char>(B.at(At + I));
  return V;
}

// The expected pieces are looked up one by one, so their order is not tested except inside a piece
// that spans several lines. Pieces with a hash stop at "(hash " and leave its value open.
TEST(QzpkgInfo, DecodesBothPackages) {
  struct TCase {
    const char* Package;
    std::vector<std::string> Lines;
    const char* UnitTable; // with --load
  } const Cases[] = {
      {QZ70_BPL,
       {"  flags: 4C000001: never-build, design-time and run-time, producer code 3 (the "
        "framework's own compiler), module kind 1 (package library)\n",
        "  requires 1 package(s):\n    vcl70.bpl (hash ", "  contains 3 unit(s):\n",
        "    qz70 (flags 3: main unit, package unit; hash ", "    qzReg (flags 0: none; hash ",
        "    SysInit (flags 0: none; hash ", "  package name: qz70 (hash ",
        "description: TZanHtmlParser (by Vorlund Software)\n", "  function GetPackageInfoTable\n",
        "  function qz70.GetPackageInfoTable\n", "  function qz70.PackageLoad\n",
        "  function qzReg.Register\n", "version resource: (none)\n"},
       "unit table: 58 entries\n"},
      {QZ60_BPL,
       {"  flags: 4C000001: never-build, design-time and run-time", "    vcl60.bpl (hash ",
        "    qz60 (flags 3: main unit, package unit; hash ", "  package name: qz60 (hash ",
        "  function qz60.PackageUnload\n",
        "version resource (language 1046, Portuguese (Brazil))\n  file version: 1.0.0.0\n"
        "  product version: 1.0.0.0\n  file flags: none\n  operating system: 32-bit Windows\n"
        "  file type: application\n  file date: none\n  string table 041604E4:\n",
        "    FileVersion = \"1.0.0.0\"\n", "    ProductVersion = \"1.0.0.0\"\n",
        "  translation: 0416, code page 1252\n"},
       "unit table: 44 entries\n"},
  };
  // Each package is inspected twice, first as a plain file and then with --load. The same lines
  // must appear both times; only the unit table may differ.
  for (const auto& C : Cases) {
    const TResult R = RunQzpkg(std::string("info '") + C.Package + "'");
    EXPECT_EQ(R.Status, 0) << R.Err;
    // Nothing may go to standard error on success, not even a warning.
    EXPECT_EQ(R.Err, "");
    for (const auto& L : C.Lines) EXPECT_TRUE(Has(R.Out, L)) << C.Package << ": missing\n" << L;
    // Without --load the output has to say that the table was left out and why, rather than stay
    // silent about it.
    EXPECT_TRUE(Has(R.Out, "unit table: not read (only loading the package, which runs its "
                           "code, tells it; see --load)\n"))
        << R.Out;
    // Loading adds the table and changes nothing else.
    const TResult Loaded = RunQzpkg(std::string("info --load '") + C.Package + "'");
    EXPECT_EQ(Loaded.Status, 0) << Loaded.Err;
    EXPECT_TRUE(Has(Loaded.Out, C.UnitTable)) << Loaded.Out;
    for (const auto& L : C.Lines) EXPECT_TRUE(Has(Loaded.Out, L)) << C.Package << " --load\n" << L;
  }
}

// A shared object with a package's resource section whose constructor leaves a marker:
// info, resources and extract read it without running it; info --load runs it, says so,
// and names what went wrong with the table once and truly.
TEST(QzpkgInspect, ReadsTheFileWithoutRunningIt) {
  // The library learns the path through the environment variable, so the existence of this file
  // tells whether its code ran.
  const std::string Marker = Temp("marker");
  const std::string Env = "QZPKG_TEST_MARKER='" + Marker + "'";
  const std::string Lib = std::string("'") + RUNS_CODE_BPL + "'";
  // A marker left by an earlier process with the same id would look like code that had run.
  std::remove(Marker.c_str());
  // These cases must come before the --load run, which creates the marker that they expect to be
  // absent.
  struct TCase {
    std::string Args;
    const char* Output;
  } const Cases[] = {
      {"info " + Lib, "package name: qz70"},
      {"info --no-load " + Lib, "description: TZanHtmlParser (by Vorlund Software)"},
      {"resources " + Lib, "PACKAGEINFO"},
      {"extract " + Lib + " TZANHTMLPARSER '" + Temp("marker.bmp") + "'", "bitmap file"},
  };
  for (const auto& C : Cases) {
    const TResult R = RunQzpkg(C.Args, Env);
    EXPECT_EQ(R.Status, 0) << C.Args << "\n" << R.Err;
    EXPECT_TRUE(Has(R.Out, C.Output)) << C.Args << "\n" << R.Out;
    // good() on a newly opened stream amounts to asking whether the file exists and can be read.
    EXPECT_FALSE(std::ifstream(Marker).good()) << C.Args << " ran the file's code";
  }

  const TResult Loaded = RunQzpkg("info --load " + Lib, Env);
  EXPECT_TRUE(std::ifstream(Marker).good()) << "--load runs the file's code";
  // The rest of the information is still printed, but a table that was asked for and not obtained
  // makes the exit status 1.
  EXPECT_EQ(Loaded.Status, 1);
  EXPECT_TRUE(Has(Loaded.Out, "\nunit table: unknown (GetPackageInfoTable returned no table)\n"))
      << Loaded.Out;
  // Guards against the prefix being put twice, once by the printer and once by the error text.
  EXPECT_FALSE(Has(Loaded.Out, "unit table: unit table")) << Loaded.Out;
  // Comparing all of standard error also shows that the failure is reported just once there.
  EXPECT_EQ(Loaded.Err, std::string("qzpkg: ") + RUNS_CODE_BPL +
                            ": unit table: GetPackageInfoTable returned no table\n");
  std::remove(Marker.c_str());

  const TResult Help = RunQzpkg("info --help");
  EXPECT_TRUE(Has(Help.Out, "RUNS ITS CODE")) << Help.Out;
  EXPECT_TRUE(Has(RunQzpkg("palette --help").Out, "RUNS THE PACKAGES' CODE"));
}

// Inputs that are no regular file, or too large, end at once with the path and the reason;
// no library's exception text reaches the user.
TEST(QzpkgInput, OnlyRegularFilesWithinTheLimit) {
  const std::string Directory = ::testing::TempDir();
  const std::string Fifo = Temp("fifo");
  // mkfifo fails if the path exists, and the assertion below would then stop the test.
  std::remove(Fifo.c_str());
  // The FIFO has no writer, so a plain blocking open for reading would wait forever; the command
  // has to recognise it without getting into that wait.
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  // Sparse: one byte past the limit costs no disk space.
  const std::string Huge = Temp("huge.bpl");
  {
    // The unnamed stream is closed at the end of this statement, before truncate extends the file.
    std::ofstream(Huge, std::ios::binary).put('\0');
    // 256 << 20 is 268435456; the extra byte gives the 268435457 that the message quotes, the
    // smallest size that must be refused.
    ASSERT_EQ(truncate(Huge.c_str(), (off_t{256} << 20) + 1), 0);
  }
  // Endless input is tried in two ways. Named as a path, /dev/zero is refused for being a device.
  // Redirected to standard input it is read, and the limit must stop it; no size is quoted then
  // because none is known.
  struct TCase {
    std::string Args;
    std::string Message;
  } const Cases[] = {
      {"info /dev/zero", "qzpkg: /dev/zero: cannot read: it is a character device, not a "
                         "regular file\n"},
      {"resources /dev/zero", "/dev/zero: cannot read: it is a character device"},
      {"form read /dev/zero", "qzpkg: /dev/zero: cannot read: it is a character device"},
      {"form write --content /dev/zero", "/dev/zero: cannot read: it is a character device"},
      {"info '" + Directory + "'", ": cannot read: it is a directory, not a regular file\n"},
      {"form read '" + Directory + "'", ": cannot read: it is a directory"},
      {"info '" + Fifo + "'", Fifo + ": cannot read: it is a FIFO, not a regular file\n"},
      {"form read '" + Fifo + "'", Fifo + ": cannot read: it is a FIFO"},
      {"info '" + Huge + "'",
       Huge + ": cannot read: 268435457 bytes, more than the limit of 256 MiB for a package\n"},
      {"form read '" + Huge + "'", "more than the limit of 256 MiB for a form\n"},
      {"form read - </dev/zero",
       "qzpkg: standard input: cannot read: more than the limit of 256 MiB for a form\n"},
      {"info /nonexistent/qz.bpl", "qzpkg: /nonexistent/qz.bpl: cannot open: No such file or "
                                   "directory\n"},
  };
  for (const auto& C : Cases) {
    const TResult R = RunQzpkg(C.Args);
    EXPECT_EQ(R.Status, 1) << C.Args;
    EXPECT_TRUE(Has(R.Err, C.Message)) << C.Args << "\n" << R.Err;
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(R.Err.rfind("qzpkg: ", 0), 0u) << C.Args << "\n" << R.Err;
    // Fragments like these appear in the texts of standard library exceptions, for example those
    // that name basic_string or a std:: function.
    EXPECT_FALSE(Has(R.Err, "basic_") || Has(R.Err, "std::")) << C.Args << "\n" << R.Err;
  }
  std::remove(Fifo.c_str());
  std::remove(Huge.c_str());
}

// Output that cannot be written is a failure with the system's reason, for standard output
// and for the files that extract and form write make.
TEST(QzpkgOutput, WriteErrorsSayWhy) {
  // Writing to /dev/full fails with ENOSPC, and this is the system's text for it, with the newline
  // that ends the message.
  const std::string Full = "No space left on device\n";
  const std::string Package = std::string("'") + QZ70_BPL + "'";
  // An empty StandardOutput means that the command writes to a named file and its standard output
  // is captured as usual. Short output may wait in a buffer until the program ends, so a failure
  // of the last flush has to be noticed as well.
  struct TCase {
    std::string Args;
    std::string StandardOutput;
    std::string Message;
  } const Cases[] = {
      {"info " + Package, "/dev/full", "qzpkg: cannot write to standard output: " + Full},
      {"resources " + Package, "/dev/full", "qzpkg: cannot write to standard output: " + Full},
      {"form write Tag=1", "/dev/full", "qzpkg: cannot write to standard output: " + Full},
      {"--help", "/dev/full", "qzpkg: cannot write to standard output: " + Full},
      {"extract " + Package + " TZANHTMLPARSER /dev/full", "",
       "qzpkg: /dev/full: cannot write: " + Full},
      {"form write Tag=1 -o /dev/full", "", "qzpkg: /dev/full: cannot write: " + Full},
      {"extract " + Package + " TZANHTMLPARSER /nonexistent/x.bmp", "",
       "qzpkg: /nonexistent/x.bmp: cannot create: No such file or directory\n"},
  };
  for (const auto& C : Cases) {
    const TResult R = RunQzpkg(C.Args, "", C.StandardOutput);
    EXPECT_EQ(R.Status, 1) << C.Args;
    // Equality, not a search: the message must be all there is on standard error.
    EXPECT_EQ(R.Err, C.Message) << C.Args;
  }
}

TEST(QzpkgResources, ListsTypeNameLanguageSize) {
  const TResult R = RunQzpkg(std::string("resources '") + QZ60_BPL + "'");
  ASSERT_EQ(R.Status, 0) << R.Err;
  // The blanks belong to the expected text and fix the column widths. The description takes 74
  // bytes: 36 characters and a NUL, two bytes each.
  for (const char* Row : {"RCDATA       PACKAGEINFO      0 (neutral)                        56",
                          "BITMAP       TZANHTMLPARSER   1046 (Portuguese (Brazil))",
                          "GROUP_ICON   MAINICON", "ICON         1", "VERSION      1",
                          "RCDATA       DESCRIPTION      0 (neutral)                        74"})
    EXPECT_TRUE(Has(R.Out, Row)) << Row << "\n" << R.Out;
  // This package has no version resource, so the word must not occur anywhere in its listing.
  EXPECT_FALSE(Has(RunQzpkg(std::string("resources '") + QZ70_BPL + "'").Out, "VERSION"));
}

TEST(QzpkgExtract, WritesABitmapFileAndAnIconFile) {
  const std::string Bmp = Temp("palette.bmp"), Ico = Temp("main.ico");
  ASSERT_EQ(RunQzpkg(std::string("extract '") + QZ70_BPL + "' TZANHTMLPARSER '" + Bmp + "'").Status,
            0);
  const std::string B = Slurp(Bmp);
  // 54 is the 14-byte file header plus the 40-byte info header, enough for the fields read below.
  ASSERT_GE(B.size(), 54u);
  EXPECT_EQ(B.substr(0, 2), "BM");
  EXPECT_EQ(Le(B, 2, 4), B.size());       // file size
  EXPECT_EQ(Le(B, 14, 4), 40u);           // BITMAPINFOHEADER
  EXPECT_EQ(Le(B, 18, 4), 24u);           // width
  EXPECT_EQ(Le(B, 22, 4), 24u);           // height
  EXPECT_EQ(Le(B, 28, 2), 4u);            // bits per pixel
  EXPECT_EQ(Le(B, 30, 4), 0u);            // uncompressed
  EXPECT_EQ(Le(B, 10, 4), 14u + 40 + 64); // pixels after the 16 colours
  // A row of 24 pixels at 4 bits is 12 bytes, already a multiple of four and so without padding.
  // 24 rows make 288 bytes, and the whole file 406.
  EXPECT_EQ(B.size(), 14u + 40 + 64 + 24 * 12);

  // The name is given in lower case on purpose of the match: the resource is MAINICON. No --type
  // is needed, as the name occurs once.
  ASSERT_EQ(RunQzpkg(std::string("extract '") + QZ70_BPL + "' mainicon '" + Ico + "'").Status, 0);
  const std::string I = Slurp(Ico);
  ASSERT_GE(I.size(), 22u + 40);
  EXPECT_EQ(Le(I, 0, 2), 0u);
  EXPECT_EQ(Le(I, 2, 2), 1u); // icon
  EXPECT_EQ(Le(I, 4, 2), 1u); // one image
  EXPECT_EQ(Le(I, 6, 1), 32u);
  EXPECT_EQ(Le(I, 7, 1), 32u);
  EXPECT_EQ(Le(I, 12, 2), 4u); // bits per pixel
  // The single directory entry starts at 6; its size field is 8 bytes into it and its offset field
  // 12 bytes.
  const std::uint32_t Size = Le(I, 14, 4), Offset = Le(I, 18, 4);
  EXPECT_EQ(Offset, 22u);
  // The image must reach exactly to the end of the file, with nothing missing and nothing after
  // it.
  EXPECT_EQ(Offset + Size, I.size());
  EXPECT_EQ(Le(I, Offset + 4, 4), 32u); // image width
  // An icon's header counts both masks, so the height is twice the 32 rows of the picture.
  EXPECT_EQ(Le(I, Offset + 8, 4), 64u); // XOR and AND masks
  EXPECT_EQ(Le(I, Offset + 14, 2), 4u);

  // In this package both the icon image and the version resource are named 1. The command must not
  // pick one, but end with the usage status and point to the option that decides.
  const TResult Ambiguous =
      RunQzpkg(std::string("extract '") + QZ60_BPL + "' 1 '" + Temp("x") + "'");
  EXPECT_EQ(Ambiguous.Status, 2);
  EXPECT_TRUE(Has(Ambiguous.Err, "--type")) << Ambiguous.Err;
  EXPECT_EQ(RunQzpkg(std::string("extract --type VERSION '") + QZ60_BPL + "' 1 '" + Temp("v") + "'")
                .Status,
            0);
  // A version resource is written as it is, without a file header: its key begins after three
  // 16-bit fields. The length 2 is passed because the literal would otherwise end at its NUL.
  EXPECT_EQ(Slurp(Temp("v")).substr(6, 2), std::string("V\0", 2)); // "VS_VERSION_INFO" key
}

TEST(QzpkgPalette, BothPackagesShowThePageAndTheComponent) {
  const TResult R = RunQzpkg(std::string("palette '") + QZ70_BPL + "' '" + QZ60_BPL + "'");
  ASSERT_EQ(R.Status, 0) << R.Err;
  // The block is searched for together with the heading of its runtime, so page, component,
  // properties and events must follow the heading directly and in this order.
  const std::string Page =
      "  page \"Vorlund\"\n    TZanHtmlParser\n      Name: string (no default)\n"
      "      Tag: Integer = 0\n      Translate: Boolean = True\n"
      "      Content: TStrings (no default)\n      Normalize: Boolean = True\n"
      "      TextNormalize: Boolean = True\n"
      "      OnBlock: THtmlTokenEvent (no default)\n"
      "      OnError: THtmlErrorEvent (no default)\n"
      "      OnTag: THtmlTagEvent (no default)\n";
  const std::size_t P70 = R.Out.find("palette of runtime 7.0:\n" + Page);
  const std::size_t P60 = R.Out.find("palette of runtime 6.0:\n" + Page);
  EXPECT_NE(P70, std::string::npos) << R.Out;
  EXPECT_NE(P60, std::string::npos) << R.Out;
  // The numbers of started units equal the entry counts that info --load reports for the same
  // packages, 58 and 44.
  EXPECT_TRUE(Has(R.Out, "(runtime 7.0): 58 units started, 1 Register procedure(s) called"));
  EXPECT_TRUE(Has(R.Out, "(runtime 6.0): 44 units started, 1 Register procedure(s) called"));
  // Stopped and unloaded in reverse order.
  const std::size_t U60 = R.Out.find("stopped and unloaded " + std::string(QZ60_BPL));
  const std::size_t U70 = R.Out.find("stopped and unloaded " + std::string(QZ70_BPL));
  // npos is the largest value of its type: if the line for the 7.0 package were missing, the
  // comparison below would still hold.
  ASSERT_NE(U60, std::string::npos);
  ASSERT_NE(U70, std::string::npos);
  EXPECT_LT(U60, U70);

  // The second load fails, yet the first package must still be stopped and unloaded before the
  // command ends.
  const TResult Twice = RunQzpkg(std::string("palette '") + QZ70_BPL + "' '" + QZ70_BPL + "'");
  EXPECT_EQ(Twice.Status, 1);
  EXPECT_TRUE(Has(Twice.Err, "loaded already")) << Twice.Err;
  EXPECT_TRUE(Has(Twice.Out, "stopped and unloaded")) << "the first load is undone";
}

// A damaged copy of a package: each gives exit status 1 and one 'qzpkg: ' line naming the
// problem, for every command that reads the file.
TEST(QzpkgDamagedPackage, TruncatedAndCorruptCopiesAreClearErrors) {
  const std::string Original = Slurp(QZ70_BPL);
  // Slurp returns an empty string for a missing package, which would stop here instead of giving
  // odd results in the cases.
  ASSERT_GT(Original.size(), 4096u);
  const std::vector<std::uint8_t> Bytes(Original.begin(), Original.end());
  // The reader itself locates the section, so the damage below hits the intended fields wherever
  // the linker put it.
  const zan::pkgfile::TElfImage Image(Bytes, "qz70");
  const auto* Section = Image.FindSection("qzres");
  ASSERT_NE(Section, nullptr);

  struct TCase {
    const char* Label;
    std::string Bytes;
    const char* Message;
  };
  std::string BadSize = Original; // the first resource's data size
  // 12 bytes of section header, then 16 to the size field of the first entry, then 3 to its
  // highest byte: the size becomes more than 0x7f000000.
  BadSize[Section->Offset + 12 + 16 + 3] = '\x7f';
  std::string BadMagic = Original;
  BadMagic[Section->Offset] = 'X';
  std::string BadSections = Original; // section table offset past the end
  // The ELF header keeps the section table's offset in 8 bytes at 40 for 64-bit files and in 4
  // bytes at 32 for 32-bit ones. Setting byte 46 or 35 makes the offset far larger than the file.
  BadSections[Image.Is64Bit() ? 40 + 6 : 32 + 3] = '\x7f';
  // The cases fail at successive depths. The empty file has no magic, 20 bytes have the magic but
  // not the whole header, and the last three keep the full length with one byte changed.
  const TCase Cases[] = {
      {"truncated", Original.substr(0, Original.size() / 2), "lies outside"},
      {"header only", Original.substr(0, 20), "ELF header"},
      {"empty", "", "not an ELF file"},
      {"resource size", BadSize, "resource RCDATA PACKAGEINFO"},
      {"resource magic", BadMagic, "no resource section magic"},
      {"section table", BadSections, "section header table"},
  };
  for (const auto& C : Cases) {
    const std::string Path = Temp(std::string("damaged_") + C.Label + ".bpl");
    // The temporary stream closes at the semicolon, so the file is complete before the first
    // command opens it. Inserting a std::string writes its NUL bytes too.
    std::ofstream(Path, std::ios::binary) << C.Bytes;
    // palette is included although it goes on to load packages: a damaged copy must bring the same
    // message there as from the commands that only read.
    for (const char* Command : {"info", "resources", "palette"}) {
      const TResult R = RunQzpkg(std::string(Command) + " '" + Path + "'");
      EXPECT_EQ(R.Status, 1) << C.Label << " " << Command;
      EXPECT_EQ(R.Err.rfind("qzpkg: ", 0), 0u) << C.Label << " " << Command << ": " << R.Err;
      EXPECT_TRUE(Has(R.Err, C.Message)) << C.Label << " " << Command << ": " << R.Err;
    }
    std::remove(Path.c_str());
  }
}

TEST(QzpkgForm, RoundTripAndErrors) {
  const std::string Doc = Temp("doc.html"), Form = Temp("form.txt");
  // The text holds what a form string cannot carry plainly: apostrophes, a tab and the single byte
  // e9, which is not valid UTF-8 here.
  std::ofstream(Doc, std::ios::binary) << "<p a='x'>It's\tok</p>\n\xe9\n";
  const TResult W = RunQzpkg("form write --name P1 --content '" + Doc +
                             "' Tag=3 Normalize=False OnTag=TagFound -o '" + Form + "'");
  ASSERT_EQ(W.Status, 0) << W.Err;
  const std::string Text = Slurp(Form);
  // Apostrophes are doubled, the tab becomes #9 and e9 becomes #233. Content follows Tag although
  // it was given first, so the order is not that of the arguments. Only Normalize was set to
  // False, yet TextNormalize is written as False too.
  EXPECT_EQ(Text, "object P1: TZanHtmlParser\n  Tag = 3\n  Content.Strings = (\n"
                  "    '<p a=''x''>It''s'#9'ok</p>'\n    #233)\n  Normalize = False\n"
                  "  TextNormalize = False\n  OnTag = TagFound\nend\n");
  const TResult Again = RunQzpkg("form read --write '" + Form + "'");
  EXPECT_EQ(Again.Status, 0) << Again.Err;
  // Reading the form and writing it again must give the same bytes, so no value or escape is lost
  // on the way.
  EXPECT_EQ(Again.Out, Text);
  const TResult Parsed = RunQzpkg("form read --parse '" + Form + "'");
  // The escapes are undone before parsing: the attribute arrives as a=x, without its quotes.
  EXPECT_EQ(Parsed.Out, "tag 'p' 'a=x'\ntag '/p'\n");

  std::ofstream(Form, std::ios::binary)
      << "object P1: TZanHtmlParser\n  Tag = 3\n  Colour = 1\nend\n";
  const TResult Bad = RunQzpkg("form read '" + Form + "'");
  EXPECT_EQ(Bad.Status, 1);
  EXPECT_TRUE(Has(Bad.Err, "line 3: unknown property 'Colour'")) << Bad.Err;
}

TEST(QzpkgUsage, StatusAndHelp) {
  // Status 2 means that the command line was wrong, and 1 that a proper command failed on its
  // input, as with the missing package in the last case. Help counts as success and goes to
  // standard output, while complaints go to standard error.
  struct TCase {
    const char* Args;
    int Status;
    const char* Stream; // "out" or "err"
    const char* Text;
  } const Cases[] = {
      {"", 2, "err", "qzpkg: no command given"},
      {"frobnicate", 2, "err", "qzpkg: unknown command 'frobnicate'"},
      {"--help", 0, "out", "Usage: qzpkg COMMAND"},
      {"info --help", 0, "out", "Usage: qzpkg info"},
      {"resources --help", 0, "out", "Usage: qzpkg resources"},
      {"extract --help", 0, "out", "Usage: qzpkg extract"},
      {"palette --help", 0, "out", "Usage: qzpkg palette"},
      {"form --help", 0, "out", "Usage: qzpkg form write"},
      {"info", 2, "err", "info: expects one PACKAGE"},
      {"info --bogus x", 2, "err", "unknown option '--bogus'"},
      {"extract a b", 2, "err", "extract: expects PACKAGE NAME FILE"},
      {"palette", 2, "err", "palette: expects at least one PACKAGE"},
      {"form write Translate=maybe", 2, "err", "Translate takes True or False"},
      {"info /nonexistent/qz.bpl", 1, "err", "qzpkg: /nonexistent/qz.bpl: cannot open"},
  };
  for (const auto& C : Cases) {
    const TResult R = RunQzpkg(C.Args);
    EXPECT_EQ(R.Status, C.Status) << C.Args;
    // Only the named stream is searched, so a text printed to the wrong one fails; both are shown
    // on failure to make that visible.
    EXPECT_TRUE(Has(std::string(C.Stream) == "out" ? R.Out : R.Err, C.Text))
        << C.Args << "\nout: " << R.Out << "\nerr: " << R.Err;
  }
}

} // namespace
