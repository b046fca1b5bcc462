// The options, the three formats and the exit statuses.

#include "QzscanSupport.h"

#include <cstdlib>
#include <regex>
#include <set>

#include <fcntl.h>
#include <unistd.h>

namespace qztest {
namespace {

// Runs the qzscan program with chosen switches and compares its standard output, standard error
// and exit status with literal expectations. A test writes a small page into the scratch directory
// or takes a fixture, runs the program, and either searches the raw output or has ReadEvents turn
// jsonl lines into events to compare. The expected texts are spelled out here, so a changed
// message, column width or help line in the program has to be changed here too. Exit status 0
// stands for a run without errors, 1 for errors found in the markup, 2 for wrong usage, unreadable
// input or failed output.
std::string Doc(const std::string& Name, const std::string& Bytes) {
  return WriteScratchFile(Name, Bytes);
}

// Expected holds only the p start tag and the text, the events whose values the switches alter.
struct TSwitchCase {
  std::vector<std::string> Options;
  std::vector<TEvent> Expected;
};

TEST(QzscanOptions, SwitchesReachTheComponent) {
  const std::string Path = Doc("switches.html", "<p  t=\"a&amp;b  c\">x &lt;  y</p>");
  // The attribute and the text each hold one entity and one run of two blanks, so the two switches
  // show apart. With both steps on, "x &lt;  y" becomes "x < y"; --no-translate keeps the entity,
  // --no-normalize keeps both blanks.
  const TSwitchCase Cases[] = {
      {{}, {Ev("OnTag", "p", {"t=a&b c"}), Ev("OnText", "x < y")}},
      {{"--no-translate"}, {Ev("OnTag", "p", {"t=a&amp;b c"}), Ev("OnText", "x &lt; y")}},
      {{"--no-normalize"}, {Ev("OnTag", "p", {"t=a&b  c"}), Ev("OnText", "x <  y")}},
      {{"--no-translate", "--no-normalize"},
       {Ev("OnTag", "p", {"t=a&amp;b  c"}), Ev("OnText", "x &lt;  y")}},
  };
  for (const TSwitchCase& C : Cases) {
    std::vector<std::string> Args = C.Options;
    Args.push_back("--format=jsonl");
    Args.push_back(Path);
    std::vector<TEvent> Got;
    // Drops the OnBlock events and the closing /p tag, which the rows of Cases do not list.
    for (const TEvent& E : ReadEvents(Qzscan(Args).Out))
      if (E.Event == "OnTag" && E.Value == "p")
        Got.push_back(E);
      else if (E.Event == "OnText")
        Got.push_back(E);
    EXPECT_EQ(Got, C.Expected) << testing::PrintToString(C.Options);
  }
}

TEST(QzscanOptions, AbortOnErrorEndsTheScanAtTheFirstError) {
  // Positions count from 1: the second '<' is byte 3 and the '>' is byte 5. After the two errors
  // the scan goes on to <p>, which shows that the stop in the second run comes from the switch.
  const std::string Path = Doc("two_errors.html", "<a<b>\n<p>");
  EXPECT_EQ(ReadEvents(Qzscan({"--format=jsonl", Path}).Out),
            (std::vector<TEvent>{Err(4, 3), Err(5, 5), Ev("OnBlock", "<p>"), Ev("OnTag", "p")}));
  const TRunResult R = Qzscan({"--format=jsonl", "--abort-on-error", Path});
  EXPECT_EQ(R.Status, 1);
  EXPECT_EQ(ReadEvents(R.Out), std::vector<TEvent>{Err(4, 3)});
}

TEST(QzscanOptions, TextFormatShowsKindLineColumnAndEscapedToken) {
  const std::string Path = Doc("text_format.html", "<p a=1>\n\tx\x01y\n<a<b>");
  const TRunResult R = Qzscan({"--no-normalize", Path});
  EXPECT_EQ(R.Status, 1);
  const std::string Expected = "OnBlock    1:1       \"<p a=1>\"\n"
                               "OnTag      1:1       \"p\" \"a=1\"\n"
                               "OnBlock    2:1       \"\\tx\\x01y\"\n"
                               "OnText     2:2       \"x\\x01y\"\n"
                               "OnError    3:3       error 4: '<' inside a tag\n"
                               "OnError    3:5       error 5: '>' in text\n";
  EXPECT_EQ(R.Out, Expected);
  // Naming the text format gives the same bytes as giving no format.
  EXPECT_EQ(Qzscan({"--format=text", "--no-normalize", Path}).Out, Expected);
}

TEST(QzscanOptions, TextFormatNamesEveryError) {
  // The errors are spread over three fixtures. More than one input also makes the text format
  // print a "==> path <==" header before each file, which the last check looks for.
  const std::string Out = Qzscan({Fixture("every_block.html"), Fixture("end_in_tag.html"),
                                  Fixture("open_comment.html")})
                              .Out;
  for (const char* Words :
       {"error 1: text ended inside a tag", "error 2: comment not closed",
        "error 4: '<' inside a tag", "error 5: '>' in text", "error 6: script element not closed"})
    EXPECT_NE(Out.find(Words), std::string::npos) << Words;
  EXPECT_NE(Out.find("==> " + Fixture("end_in_tag.html") + " <=="), std::string::npos);
}

TEST(QzscanOptions, StatsFormatCountsPerFileAndInTotal) {
  // The page has 26 bytes. Its seven blocks are five tags and the texts a and b; the line break
  // makes none. Tag names are counted without regard to case, so <p> and <P> give "p 2".
  const std::string Path = Doc("stats.html", "<p>a</p><P>b</P><br>\n<a<b>");
  const TRunResult R = Qzscan({"--format=stats", Path, Path});
  EXPECT_EQ(R.Status, 1);
  const std::string& Out = R.Out;
  EXPECT_NE(Out.find("events    OnBlock 7 OnTag 5 OnText 2 OnComment 0 OnScript 0 OnDTDTag 0 "
                     "OnError 2\n"),
            std::string::npos)
      << Out;
  // Higher counts come first and equal counts go by name: br follows p although it sorts before
  // it.
  EXPECT_NE(Out.find("tags      /p 2 p 2 br 1\n"), std::string::npos) << Out;
  EXPECT_NE(Out.find("errors    4 '<' inside a tag: 1; 5 '>' in text: 1\n"), std::string::npos)
      << Out;
  // The same path given twice counts as two files, so the totals are doubled: 14 blocks, 10 tags,
  // 4 texts and 2 * 26 = 52 bytes.
  EXPECT_NE(Out.find("total: 2 files\n"), std::string::npos) << Out;
  EXPECT_NE(Out.find("events    OnBlock 14 OnTag 10 OnText 4"), std::string::npos) << Out;
  EXPECT_NE(Out.find("bytes     52\n"), std::string::npos) << Out;
  EXPECT_NE(Out.find("seconds   "), std::string::npos) << Out;
}

struct TStatusCase {
  std::vector<std::string> Args;
  int Status;
  const char* Stderr; // a piece of stderr, or "" for none at all
};

TEST(QzscanOptions, ExitStatusesAndUsageErrors) {
  const std::string Clean = Fixture("clean.html"), Broken = Fixture("end_in_tag.html");
  // An unreadable file outranks errors in the markup: the broken and the missing file together
  // give 2. Short and long spellings are one option, so -j with --jobs counts as given twice.
  // After "--" even "--bogus" is a file name, so the message is about reading it. In "-rz" the r
  // is accepted and only z is named. --help wins over the complaint about a lone -0.
  const TStatusCase Cases[] = {
      {{Clean}, 0, ""},
      {{Broken}, 1, ""},
      {{Clean, Broken}, 1, ""},
      {{Broken, ScratchDir() + "/missing.html"}, 2, "cannot read"},
      {{}, 0, ""}, // standard input, here /dev/null, is read
      {{"--bogus", Clean}, 2, "unknown option '--bogus'"},
      {{"-x", Clean}, 2, "unknown option '-x'"},
      {{"--format=xml", Clean}, 2, "unknown format 'xml'"},
      {{"--format"}, 2, "needs a value"},
      {{"--format", "jsonl", Clean}, 0, ""},
      {{"--format=html", Broken}, 1, ""},
      {{"--format=html", "--events=tag", Clean}, 2, "--events does not apply to --format=html"},
      {{"--", "--bogus"}, 2, "cannot read '--bogus'"},
      {{"--format=text", "--format=jsonl", Clean}, 2, "option '--format' given twice"},
      {{"-j", "2", "--jobs=3", Clean}, 2, "option '--jobs' given twice"},
      {{"-q", "--quiet", Clean}, 2, "option '--quiet' given twice"},
      {{"--strings=utf16", Clean}, 2, "unknown reading 'utf16'"},
      {{"-j", "0", Clean}, 2, "invalid number of jobs '0'"},
      {{"--jobs=x", Clean}, 2, "invalid number of jobs 'x'"},
      {{"--events=OnTag,OnFoo", Clean}, 2, "unknown event 'OnFoo'"},
      {{"--null=1", Clean}, 2, "takes no value"},
      {{"-rz", Clean}, 2, "unknown option '-z'"},
      {{"--files-from", ScratchDir() + "/no-list"}, 2, "cannot read the file list"},
      {{"-0", Clean}, 2, "option '-0' (--null) is for the file lists of --files-from"},
      {{"--null", "-", Clean}, 2, "option '-0' (--null) is for the file lists of --files-from"},
      {{"-0", "--help"}, 0, ""},
  };
  for (const TStatusCase& C : Cases) {
    const TRunResult R = Qzscan(C.Args);
    EXPECT_EQ(R.Status, C.Status) << testing::PrintToString(C.Args);
    // An empty piece would be found in any string, so these rows compare the whole of stderr and
    // require that nothing was written.
    if (*C.Stderr == '\0') {
      EXPECT_EQ(R.Err, "") << testing::PrintToString(C.Args);
    } else {
      EXPECT_NE(R.Err.find(C.Stderr), std::string::npos) << R.Err;
    }
  }
}

TEST(QzscanOptions, HelpListsEveryOptionAndTheExitStatuses) {
  const TRunResult R = Qzscan({"--help"});
  EXPECT_EQ(R.Status, 0);
  for (const char* Piece : {"Usage: qzscan",
                            "--format=text",
                            "--format=jsonl",
                            "--format=stats",
                            "--format=html",
                            "--strings=utf8",
                            "--strings=latin1",
                            "--events=LIST",
                            "-q, --quiet",
                            "--files-from=FILE",
                            "-0, --null",
                            "-r, --recursive",
                            "-j N, --jobs=N",
                            "--no-translate",
                            "--no-normalize",
                            "--abort-on-error",
                            "--help",
                            "--version",
                            "Exit status",
                            "  0 ",
                            "  1 ",
                            "  2 ",
                            "  1  text ended inside a tag\n",
                            "  2  comment not closed\n",
                            "  4  '<' inside a tag\n",
                            "  5  '>' in text\n",
                            "  6  script element not closed\n"})
    EXPECT_NE(R.Out.find(Piece), std::string::npos) << Piece;
  // Every key that jsonl writes, for files with every kind of event, and with many files.
  const TRunResult Jsonl = Qzscan({"--format=jsonl", Fixture("every_block.html"),
                                   Fixture("end_in_tag.html"), Fixture("open_comment.html")});
  std::set<std::string> Keys;
  // A key is a quoted name directly after '{' or ',' and before a colon. Quotes inside a JSON
  // string are escaped, so a token's text cannot pass for a key.
  const std::regex Key("[{,]\"([a-z_]+)\":");
  for (auto It = std::sregex_iterator(Jsonl.Out.begin(), Jsonl.Out.end(), Key);
       It != std::sregex_iterator(); ++It)
    Keys.insert((*It)[1]);
  // Pins the number of distinct keys. A key added to the jsonl output needs this number raised and
  // its quoted name in the help text.
  EXPECT_EQ(Keys.size(), 11u) << testing::PrintToString(Keys);
  for (const std::string& K : Keys)
    EXPECT_NE(R.Out.find("\"" + K + "\""), std::string::npos) << "--help names the key " << K;
}

TEST(QzscanOptions, NoFileAndAterminalOnStandardInputIsAUsageError) {
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process.
  const int Master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(Master, 0);
  // The other end cannot be opened until it has been granted and unlocked.
  ASSERT_EQ(::grantpt(Master), 0);
  ASSERT_EQ(::unlockpt(Master), 0);
  TRunOptions Options;
  // The program gets the terminal end as its standard input. Master stays open until the run is
  // over, because closing it would hang up that terminal.
  Options.StdinPath = ::ptsname(Master);
  const TRunResult R = Qzscan({"--format=jsonl"}, Options);
  ::close(Master);
  EXPECT_EQ(R.Status, 2);
  EXPECT_NE(R.Err.find("no input file"), std::string::npos) << R.Err;
}

TEST(QzscanOptions, EveryWriteErrorIsReportedWithItsReason) {
  TRunOptions Full;
  // On Linux every write to /dev/full fails with ENOSPC, which gives the reason in the expected
  // message.
  Full.StdoutPath = "/dev/full";
  for (const std::vector<std::string>& Args :
       {std::vector<std::string>{"--help"},
        {"--version"},
        {Fixture("every_block.html")},
        {"--format=stats", Fixture("clean.html")},
        {"--format=html", Fixture("every_block.html")},
        {"-j", "3", Fixture("clean.html"), Fixture("every_block.html")}}) {
    const TRunResult R = Qzscan(Args, Full);
    EXPECT_EQ(R.Status, 2) << testing::PrintToString(Args);
    // The whole of stderr is compared, so the failure has to be reported exactly once, also when
    // three jobs are asked for.
    EXPECT_EQ(R.Err, "qzscan: cannot write the output: No space left on device\n")
        << testing::PrintToString(Args);
  }
}

TEST(QzscanOptions, VersionIsTheProjectVersion) {
  // The comparison takes the output up to and including its first line break. Without one, npos +
  // 1 wraps to 0, the piece is empty and the test fails.
  const TRunResult R = Qzscan({"--version"});
  EXPECT_EQ(R.Status, 0);
  // The first line; the second says what reads crawl files.
  EXPECT_EQ(R.Out.substr(0, R.Out.find('\n') + 1),
            std::string("qzscan ") + QZSCAN_EXPECTED_VERSION + "\n");
}

} // namespace
} // namespace qztest
