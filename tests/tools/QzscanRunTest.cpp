// A run over many inputs: files scanned at once, file lists, folders, standard input, the
// readings of bytes, event selection, quiet runs, and names that need escapes.

#include "QzscanSupport.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qztest {
namespace {

// Runs qzscan over lists, folders and mixtures of inputs and checks that order, messages and exit
// status do not depend on how the work is shared out. Helpers build the inputs in the scratch
// directory: pages, path lists, crawl records and gzip members. HeadersOf then reads back from the
// text output which inputs were scanned and in what order. ManyInputs feeds the comparison of job
// counts, the closed pipe and the interrupt, and always includes one missing file, so a run that
// gets through it ends with status 2. Folder makes a single level, so a parent has to be made
// before its child.
std::string Folder(const std::string& Name) {
  const std::string Path = ScratchDir() + "/" + Name;
  ::mkdir(Path.c_str(), 0755);
  return Path;
}

// Files of every size class: empty, small, one that writes a few MB, errors, non-ASCII.
std::vector<std::string> ManyInputs() {
  std::vector<std::string> Paths = {Fixture("every_block.html"), Fixture("clean.html"),
                                    Fixture("end_in_tag.html"), Fixture("open_comment.html")};
  std::string Big;
  // About 35 bytes a line, 1.4 MB in all. The byte E9 stands alone before a blank, which is not
  // valid UTF-8, so the reading of bytes is exercised as well.
  for (int I = 0; I < 40000; ++I)
    Big += "<p class=\"c" + std::to_string(I) + "\">caf\xe9 &amp; x</p>\n";
  Paths.push_back(WriteScratchFile("many_big.html", Big));
  Paths.push_back(WriteScratchFile("many_empty.html", ""));
  // Never written. Its place in the middle of the list means its message falls between the outputs
  // of other files.
  Paths.push_back(ScratchDir() + "/many_missing.html");
  // From 0 to 19 * 97 = 1843 letters of text, then markup with two errors. The first of these
  // pages is the bare "<a<b>".
  for (int I = 0; I < 20; ++I)
    Paths.push_back(WriteScratchFile("many" + std::to_string(I) + ".html",
                                     std::string(static_cast<std::size_t>(I * 97), 'x') + "<a<b>"));
  return Paths;
}

// Removes the lines with the time taken, which differs from run to run; all other lines of the
// stats can then be compared exactly.
std::string WithoutSeconds(const std::string& Stats) {
  return std::regex_replace(Stats, std::regex("  seconds [^\n]*\n"), "");
}

TEST(QzscanRun, FilesScannedAtOnceGiveTheOutputOfOneAtATime) {
  const std::vector<std::string> Inputs = ManyInputs();
  for (const char* Format :
       {"--format=text", "--format=jsonl", "--format=stats", "--format=html"}) {
    // The job count has to stay at index 2, since the loop below overwrites Args[2] and leaves the
    // rest of the command line alone.
    std::vector<std::string> Args = {Format, "-j", "1"};
    Args.insert(Args.end(), Inputs.begin(), Inputs.end());
    const TRunResult One = Qzscan(Args);
    EXPECT_EQ(One.Status, 2) << "one input is missing";
    for (const char* Jobs : {"2", "4", "16"}) {
      Args[2] = Jobs;
      const TRunResult Many = Qzscan(Args);
      EXPECT_EQ(Many.Status, One.Status) << Format << " -j " << Jobs;
      EXPECT_EQ(Many.Err, One.Err) << Format << " -j " << Jobs;
      // Only stats hold a time that varies. The other formats must match byte for byte, and
      // comparing inside EXPECT_TRUE keeps a mismatch from printing strings of megabytes.
      if (std::string(Format) == "--format=stats")
        EXPECT_EQ(WithoutSeconds(Many.Out), WithoutSeconds(One.Out)) << Jobs;
      else
        EXPECT_TRUE(Many.Out == One.Out) << Format << " -j " << Jobs;
    }
  }
}

// One set of options and the bytes their output must contain for the page of the test below.
struct TReadingCase {
  std::vector<std::string> Options;
  std::string Expected; // a piece of the output
};

TEST(QzscanRun, StringsAreReadAsUtf8OrLatin1) {
  // The literal is split after \x9f because a hex escape takes in every hex digit that follows,
  // and the e of the next piece is one.
  const std::string Path = WriteScratchFile("readings.html", "Gr\xc3\xb6\xc3\x9f"
                                                             "e \xe9!");
  // Text is read as UTF-8 by default and jsonl as Latin-1. As UTF-8 the lone E9 is invalid: text
  // shows it as \xe9, jsonl writes U+FFFD (EF BF BD), stats count one byte. As Latin-1 each byte
  // is a character of its own, so C3 B6 comes out as C3 83 C2 B6. 9F is then a control character,
  // which text escapes and jsonl writes as C2 9F.
  const TReadingCase Cases[] = {
      {{},
       "\"Gr\xc3\xb6\xc3\x9f"
       "e \\xe9!\""},
      {{"--strings=utf8"},
       "\"Gr\xc3\xb6\xc3\x9f"
       "e \\xe9!\""},
      {{"--strings=latin1"}, "\"Gr\xc3\x83\xc2\xb6\xc3\x83\\x9fe \xc3\xa9!\""},
      {{"--format=jsonl"},
       "\"token\":\"Gr\xc3\x83\xc2\xb6\xc3\x83\xc2\x9f"
       "e \xc3\xa9!\""},
      {{"--format=jsonl", "--strings=utf8"},
       "\"token\":\"Gr\xc3\xb6\xc3\x9f"
       "e \xef\xbf\xbd!\""},
      {{"--format=stats"}, "  not UTF-8 1 bytes\n"},
  };
  for (const TReadingCase& C : Cases) {
    std::vector<std::string> Args = C.Options;
    Args.push_back(Path);
    const TRunResult R = Qzscan(Args);
    EXPECT_EQ(R.Status, 0);
    EXPECT_NE(R.Out.find(C.Expected), std::string::npos)
        << testing::PrintToString(C.Options) << "\n"
        << R.Out;
  }
  // In Latin-1 every byte is a character, so there is nothing to count and the line is left out.
  EXPECT_EQ(Qzscan({"--format=stats", "--strings=latin1", Path}).Out.find("not UTF-8"),
            std::string::npos);
}

// Paths from the "==> path <==" lines, in order of output. Four characters go at each end, hence
// size - 8: "==> a.html <==" has 14 and leaves the 6 of "a.html". A run over a single file prints
// no header and so gives an empty list.
std::vector<std::string> HeadersOf(const std::string& Text) {
  std::vector<std::string> Paths;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);)
    if (Line.rfind("==> ", 0) == 0) Paths.push_back(Line.substr(4, Line.size() - 8));
  return Paths;
}

TEST(QzscanRun, FileListsFromFilesAndStandardInput) {
  const std::string A = Fixture("clean.html"), B = Fixture("end_in_tag.html");
  // The empty line between the two paths must be skipped and not taken for a file with an empty
  // name.
  const std::string Lines = WriteScratchFile("list.txt", A + "\n\n" + B + "\n");
  // The last path has no NUL after it and must still be read.
  const std::string Nuls = WriteScratchFile("list0.txt", A + std::string(1, '\0') + B);
  EXPECT_EQ(HeadersOf(Qzscan({"--files-from=" + Lines}).Out), (std::vector<std::string>{A, B}));
  EXPECT_EQ(HeadersOf(Qzscan({"-0", "--files-from", Nuls}).Out), (std::vector<std::string>{A, B}));
  // In the place of the option among the other inputs.
  EXPECT_EQ(HeadersOf(Qzscan({B, "--files-from=" + Lines, A}).Out),
            (std::vector<std::string>{B, A, B, A}));
  TRunOptions FromStdin;
  FromStdin.StdinPath = Lines;
  const TRunResult R = Qzscan({"--files-from=-"}, FromStdin);
  EXPECT_EQ(R.Status, 1);
  EXPECT_EQ(HeadersOf(R.Out), (std::vector<std::string>{A, B}));
  // Standard input cannot be both the list of files and a page to scan.
  EXPECT_EQ(Qzscan({"--files-from=-", "-"}, FromStdin).Status, 2);
  // A list of paths ended by NUL bytes, without -0: nothing is scanned, and the words say
  // what to give.
  for (const std::string& List : {Nuls, WriteScratchFile("list0end.txt", A + '\0')}) {
    // Covers a NUL between two paths and a NUL only at the end of the list. Empty output shows
    // that the list is refused before any file is scanned.
    const TRunResult NoNull = Qzscan({"--files-from", List});
    EXPECT_EQ(NoNull.Status, 2);
    EXPECT_EQ(NoNull.Out, "");
    EXPECT_NE(NoNull.Err.find("holds NUL bytes, and without -0 its paths are read one a line: "
                              "give -0 for paths ended by NUL bytes"),
              std::string::npos)
        << NoNull.Err;
  }
  TRunOptions NulsFromStdin;
  NulsFromStdin.StdinPath = Nuls;
  EXPECT_EQ(Qzscan({"--files-from=-"}, NulsFromStdin).Status, 2);
  // -0 also holds when it comes after the --files-from it applies to.
  EXPECT_EQ(HeadersOf(Qzscan({"--files-from=-", "-0"}, NulsFromStdin).Out),
            (std::vector<std::string>{A, B}));
}

// A crawl of one HTML resource record named Uri.
std::string CrawlOf(const std::string& Uri) {
  const std::string Body = "<p>x</p>";
  // Content-Length counts the body alone, 8 bytes here. An empty line ends the headers, and two
  // line breaks after the body end the record.
  return "WARC/1.0\r\nWARC-Type: resource\r\nWARC-Target-URI: " + Uri +
         "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(Body.size()) +
         "\r\n\r\n" + Body + "\r\n\r\n";
}

// Bytes as one gzip member of one stored deflate block (under 64 KiB).
std::string Gzipped(const std::string& Bytes) {
  // CRC-32 as gzip requires it, one bit at a time: the register starts with all bits set and is
  // inverted at the end. 0u - (Crc & 1u) is all ones when the low bit is set and zero otherwise,
  // so the polynomial is applied only for a set bit.
  std::uint32_t Crc = 0xffffffffu;
  for (const char C : Bytes) {
    Crc ^= static_cast<unsigned char>(C);
    for (int K = 0; K < 8; ++K) Crc = (Crc >> 1) ^ (0xedb88320u & (0u - (Crc & 1u)));
  }
  Crc ^= 0xffffffffu;
  // The low Count bytes of V, lowest first, as gzip and deflate store numbers: Le(0x1234, 2) gives
  // 34 12.
  const auto Le = [](std::uint32_t V, int Count) {
    std::string Out;
    for (int K = 0; K < Count; ++K) Out += static_cast<char>((V >> (8 * K)) & 0xffu);
    return Out;
  };
  const auto Size = static_cast<std::uint32_t>(Bytes.size());
  // The explicit length 11 keeps the zero bytes, where a plain C string would end at the first. A
  // stored block gives its length and the complement of that length in two bytes each, which is
  // why the input must stay under 64 KiB. The checksum and the size of the plain bytes close the
  // member.
  return std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff\x01", 11) + Le(Size, 2) +
         Le(~Size & 0xffffu, 2) + Bytes + Le(Crc, 4) + Le(Size, 4);
}

// Whether this qzscan reads crawl files (it was built with zlib).
bool ReadsCrawls() {
  // Tries a one-record crawl and goes by the exit status, so the folder test can leave crawl files
  // out when the program does not read them.
  const std::string Probe = WriteScratchFile("probe.warc", CrawlOf("http://probe/"));
  return Qzscan({Probe}).Status == 0;
}

TEST(QzscanRun, FoldersAreWalkedForPagesAndCrawlsInByteOrder) {
  const std::string Root = Folder("walk");
  Folder("walk/sub");
  Folder("walk/sub/deeper");
  // Every level, the five ends in any case, hidden files too; byte order of the whole paths
  // (upper case first, "sub-file" before "sub/").
  for (const char* Name : {"b.html", "a.htm", "notes.txt", "c.HTML.bak", "sub/z.html",
                           "sub/deeper/y.htm", "sub-file.html", "D.XHTML", "e.Htm", ".hidden.html",
                           ".html", "x.warc.gz.bak", "x.warcs", "sub/deeper/page.xhtml.txt"})
    (void)WriteScratchFile(std::string("walk/") + Name, "<p>x</p>");
  // A link to a folder is not entered, so no path under /loop is expected. A link to a file is
  // scanned under the name of the link.
  ASSERT_EQ(::symlink((Root + "/sub").c_str(), (Root + "/loop").c_str()), 0);
  ASSERT_EQ(::symlink((Root + "/b.html").c_str(), (Root + "/link.html").c_str()), 0);
  const bool Crawls = ReadsCrawls();
  if (Crawls) {
    // Named in the output by their records' URIs, which here are their paths.
    (void)WriteScratchFile("walk/crawl.warc", CrawlOf(Root + "/crawl.warc"));
    (void)WriteScratchFile("walk/sub/crawl.WARC.GZ", Gzipped(CrawlOf(Root + "/sub/crawl.WARC.GZ")));
  }
  // Listed by hand in byte order: '.' sorts before capitals, capitals before small letters, and
  // '-' before '/'. Names with "crawl" are dropped when crawls are not read.
  std::vector<std::string> Expected;
  for (const char* Name :
       {"/.hidden.html", "/.html", "/D.XHTML", "/a.htm", "/b.html", "/crawl.warc", "/e.Htm",
        "/link.html", "/sub-file.html", "/sub/crawl.WARC.GZ", "/sub/deeper/y.htm", "/sub/z.html"})
    if (Crawls || std::string(Name).find("crawl") == std::string::npos)
      Expected.push_back(Root + Name);
  // A file named after the folder comes after everything found in it: sorting stays within one
  // folder argument.
  Expected.push_back(Fixture("clean.html"));
  const TRunResult R = Qzscan({"-r", Root, Fixture("clean.html")});
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(HeadersOf(R.Out), Expected);
  // Without -r a folder cannot be read.
  EXPECT_NE(Qzscan({Root}).Err.find("Is a directory"), std::string::npos);
}

TEST(QzscanRun, StandardInputIsReadWhenNoFileIsNamed) {
  TRunOptions Options;
  // Neither a file nor "-" is named, so the page can only come from standard input.
  Options.StdinPath = Fixture("end_in_tag.html");
  const TRunResult R = Qzscan({"--format=jsonl"}, Options);
  EXPECT_EQ(R.Status, 1);
  EXPECT_EQ(ReadEvents(R.Out), std::vector<TEvent>{Err(1, 5)});
}

// Status is checked apart from Events, because what is printed has no influence on it.
struct TSelectionCase {
  std::vector<std::string> Options;
  int Status;
  std::vector<std::string> Events; // the event names printed, in order
};

TEST(QzscanRun, EventsChosenAndQuietRuns) {
  const std::string Path = WriteScratchFile("select.html", "<!-- c --><p>t</p><a<b>");
  // Event names are taken in any case and with or without "On". Events keep the order of the scan,
  // not of the list: "error,comment" prints the comment first. The page's two errors give status 1
  // even when they are not selected or nothing is printed.
  const TSelectionCase Cases[] = {
      {{"--events=OnTag"}, 1, {"OnTag", "OnTag"}},
      {{"--events=error,comment"}, 1, {"OnComment", "OnError", "OnError"}},
      {{"--events=ontext,ONBLOCK"}, 1, {"OnBlock", "OnBlock", "OnBlock", "OnText", "OnBlock"}},
      {{"-q"}, 1, {}},
      {{"--quiet", "--events=tag"}, 1, {}},
  };
  for (const TSelectionCase& C : Cases) {
    std::vector<std::string> Args = C.Options;
    Args.push_back("--format=jsonl");
    Args.push_back(Path);
    const TRunResult R = Qzscan(Args);
    EXPECT_EQ(R.Status, C.Status) << testing::PrintToString(C.Options);
    std::vector<std::string> Names;
    for (const TEvent& E : ReadEvents(R.Out)) Names.push_back(E.Event);
    EXPECT_EQ(Names, C.Events) << testing::PrintToString(C.Options);
  }
  EXPECT_EQ(Qzscan({"-q", Fixture("clean.html")}).Status, 0);
  // A quiet run leaves out the events but still reports an unreadable file on stderr.
  const TRunResult Missing = Qzscan({"-q", Fixture("clean.html"), ScratchDir() + "/none.html"});
  EXPECT_EQ(Missing.Status, 2);
  EXPECT_EQ(Missing.Out, "");
  EXPECT_NE(Missing.Err.find("cannot read"), std::string::npos);
  // Stats counts and shows only the events chosen.
  const std::string Stats = Qzscan({"--format=stats", "--events=tag", Path}).Out;
  EXPECT_NE(Stats.find("  events    OnTag 2\n  tags      /p 1 p 1\n"), std::string::npos) << Stats;
  // The page has two errors, yet without the error event selected stats show no line for them.
  EXPECT_EQ(Stats.find("errors"), std::string::npos) << Stats;
}

// One thread writes the output of many files at once; a file's messages still come after
// its output and before that of the next file, as they do when each file is written alone.
TEST(QzscanRun, MessagesFollowTheOutputOfTheirFile) {
  const std::string A = WriteScratchFile("order_a.html", "<p>alpha");
  // The text ends at the NUL, so this file yields the token beta and then a message of its own.
  // The length 11 keeps the bytes from the NUL on in the string.
  const std::string Nul = WriteScratchFile("order_nul.html", std::string("<b>beta\0<i>", 11));
  const std::string B = WriteScratchFile("order_b.html", "<p>gamma");
  TRunOptions Options;
  // Sends stderr into the same stream as stdout, so that the order between output and messages can
  // be seen.
  Options.ErrToOut = true;
  for (const char* Format : {"--format=text", "--format=jsonl"}) {
    const TRunResult R =
        Qzscan({Format, "-j", "1", A, ScratchDir() + "/order_missing.html", Nul, B, A}, Options);
    EXPECT_EQ(R.Status, 2);
    // Each file's tokens and each message, in the order they appear, a run of one kind once.
    std::vector<std::pair<std::size_t, std::string>> Found;
    // Collects the offset of every occurrence. File names are printed too, so the names chosen
    // above must not contain a marker.
    for (const char* Marker : {"alpha", "cannot read", "beta", "NUL byte", "gamma"})
      for (std::size_t At = R.Out.find(Marker); At != std::string::npos;
           At = R.Out.find(Marker, At + 1))
        Found.emplace_back(At, Marker);
    // Pairs sort by offset first, which turns the search by marker into the order of the output.
    std::sort(Found.begin(), Found.end());
    std::vector<std::string> Seen;
    // A token shows up in its block and again in its text; neighbours of one kind are merged into
    // one entry. The last alpha stays separate because gamma lies between the two.
    for (const auto& [At, Marker] : Found)
      if (Seen.empty() || Seen.back() != Marker) Seen.push_back(Marker);
    const std::vector<std::string> Expected = {"alpha",    "cannot read", "beta",
                                               "NUL byte", "gamma",       "alpha"};
    EXPECT_EQ(Seen, Expected) << Format << "\n" << R.Out;
  }
}

TEST(QzscanRun, FileNamesAreEscapedWhereverTheyArePrinted) {
  const std::string Odd = WriteScratchFile("odd\nname\x1b.html", "<p>");
  // The line break and the escape character must appear as \n and \x1b in print, so that a name
  // cannot break a header or message over two lines.
  const std::string Shown = ScratchDir() + "/odd\\nname\\x1b.html";
  // The second file is there to make the text format print headers.
  const TRunResult Text = Qzscan({Odd, Fixture("clean.html")});
  EXPECT_NE(Text.Out.find("==> " + Shown + " <==\n"), std::string::npos) << Text.Out;
  const TRunResult Stats = Qzscan({"--format=stats", Odd});
  // rfind with start 0 can match only at the beginning, so the stats must open with the escaped
  // name.
  EXPECT_EQ(Stats.Out.rfind(Shown + "\n", 0), 0u) << Stats.Out;
  const TRunResult Missing = Qzscan({ScratchDir() + "/gone\n.html"});
  EXPECT_EQ(Missing.Err,
            "qzscan: cannot read '" + ScratchDir() + "/gone\\n.html': No such file or directory\n");
}

TEST(QzscanRun, ClosedOutputPipeWithManyFilesStopsQuietly) {
  TRunOptions Options;
  Options.StdoutClosedPipe = true;
  const std::vector<std::string> Inputs = ManyInputs();
  std::vector<std::string> Args = {"--format=jsonl", "-j", "4"};
  Args.insert(Args.end(), Inputs.begin(), Inputs.end());
  const TRunResult R = Qzscan(Args, Options);
  // Both the lost reader and the missing file lead to status 2, so the result is the same
  // whichever comes first.
  EXPECT_EQ(R.Status, 2);
  // The missing file may or may not be reached before the run stops.
  EXPECT_EQ(R.Err.find("cannot write"), std::string::npos) << R.Err;
}

// True once the process has a handler for SIGINT and its threads sleep.
bool Sleeping(int Pid) {
  // If the process has already gone the file does not open, no line is read and the result is
  // false.
  std::ifstream Status("/proc/" + std::to_string(Pid) + "/status");
  std::string Line, State;
  bool Caught = false;
  while (std::getline(Status, Line)) {
    if (Line.rfind("State:", 0) == 0) State = Line;
    // SigCgt is a hex mask of the caught signals in which signal N has bit N - 1. SIGINT is 2, so
    // a mask ending in 2 gives 1 after the shift. substr(7) skips the label, and stoull the blank
    // after it.
    if (Line.rfind("SigCgt:", 0) == 0)
      Caught = (std::stoull(Line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
  }
  return Caught && State.find("S (sleeping)") != std::string::npos;
}

TEST(QzscanRun, InterruptWithManyFilesEndsTheRunWithStatus130) {
  const std::string Fifo = ScratchDir() + "/never-many.fifo";
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  // Opened for reading and writing, the FIFO does not wait for a partner, and the test itself
  // counts as a writer. The program's read therefore blocks instead of seeing the end of input.
  const int Hold = ::open(Fifo.c_str(), O_RDWR);
  ASSERT_GE(Hold, 0);
  TRunOptions Options;
  Options.StdinPath = Fifo;
  // The first file blocks in its read; the others wait for their turn.
  std::vector<std::string> Args = {"--format=jsonl", "-j", "4", "-"};
  for (const std::string& P : ManyInputs()) Args.push_back(P);
  const TRunning Running = StartProgram(Program(), Args, Options);
  // Gives the threads time to start and scan ahead before the state is polled.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Polls for at most 2000 * 5 ms = 10 seconds. The signal must not arrive before the handler is
  // in place, or its default action would kill the process.
  for (int I = 0; I < 2000 && !Sleeping(Running.Pid); ++I)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto Start = std::chrono::steady_clock::now();
  ::kill(Running.Pid, SIGINT);
  // Hold is closed only after this wait; closed earlier, it would end the input and let the first
  // file finish.
  const TRunResult R = WaitProgram(Running, 20);
  ::close(Hold);
  // 130 is 128 + 2, the usual shell status for a run ended by SIGINT.
  EXPECT_EQ(R.Status, 130) << R.Err;
  EXPECT_EQ(R.Out, "") << "the files after the first never had their turn";
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(5));
}

} // namespace
} // namespace qztest
