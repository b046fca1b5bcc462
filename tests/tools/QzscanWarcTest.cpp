// Crawl files: qzscan scans each HTML document of a .warc or .warc.gz file as a document of
// its own, named by its URI, and goes on after a damaged record.

#include "QzscanSupport.h"
#include "WarcFixtures.h"

#include <zlib.h>

#include <fcntl.h>
#include <fstream>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qztest {
namespace {

using zan::warctest::Gzip;
using zan::warctest::Record;

// Content-Length is computed from Body, so the HTTP part is consistent by itself; the damage tests
// spoil the record around it instead.
std::string Http(const std::string& ContentType, const std::string& Body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: " + ContentType +
         "\r\nContent-Length: " + std::to_string(Body.size()) + "\r\n\r\n" + Body;
}

// The pages differ in their line breaks: LF here, CR LF in the other two, which also end without a
// break. That makes the compared line and column numbers sensitive to how breaks are counted.
const std::string Page1 = "<html><body><p class=a>one</p>\n</body></html>\n";
const std::string Page2 = "<p>two &amp; <b>more</b>\r\n<a<b>";
const std::string Page3 = "<!-- a resource -->\r\n<p>three";

// Only three of these six records are HTML documents: the two responses with HTML or XHTML types
// and the resource. The image response has a body that looks like markup, so choosing by content
// rather than by type would show up as a fourth document.
std::vector<std::string> Records() {
  return {
      Record("warcinfo", "", "software: test\r\n", "Content-Type: application/warc-fields\r\n"),
      Record("request", "http://a.example/", "GET / HTTP/1.1\r\n\r\n"),
      Record("response", "http://a.example/", Http("text/html; charset=UTF-8", Page1)),
      Record("response", "http://a.example/i.png", Http("image/png", "<p>not html")),
      Record("response", "http://b.example/x", Http("application/xhtml+xml", Page2)),
      Record("resource", "file:///c.html", Page3, "Content-Type: text/html\r\n"),
  };
}

std::string Join(const std::vector<std::string>& Parts) {
  std::string Out;
  for (const std::string& P : Parts) Out += P;
  return Out;
}

// The events of each document, by the "file" key, in the order the documents come.
std::vector<std::pair<std::string, std::vector<TEvent>>> ByFile(const std::string& Jsonl) {
  // A list and not a map, since order matters and a name may come back: events for A, B, A give
  // three groups. Neighbouring documents with the same name would merge into one, and a document
  // without events gives no group.
  std::vector<std::pair<std::string, std::vector<TEvent>>> Files;
  for (TEvent& E : ReadEvents(Jsonl)) {
    if (Files.empty() || Files.back().first != E.File)
      Files.emplace_back(E.File, std::vector<TEvent>{});
    const std::string File = E.File;
    E.File.clear();
    Files.back().second.push_back(std::move(E));
  }
  return Files;
}

// The events qzscan gives for Body as a file of its own.
std::vector<TEvent> EventsOf(const std::string& Body) {
  // The counter gives each call a scratch file name of its own, so a later body does not overwrite
  // an earlier one.
  static int N = 0;
  return ReadEvents(
      Qzscan({"--format=jsonl", WriteScratchFile("body" + std::to_string(++N) + ".html", Body)})
          .Out);
}

// Equality of TEvent leaves out the places, so they are compared one by one here. The ASSERT_EQ
// must come first: it returns on lists of different length, which keeps B[I] in range.
void ExpectSamePlaces(const std::vector<TEvent>& A, const std::vector<TEvent>& B) {
  ASSERT_EQ(A, B);
  for (std::size_t I = 0; I < A.size(); ++I) {
    EXPECT_EQ(A[I].Pos, B[I].Pos) << I;
    EXPECT_EQ(A[I].End, B[I].End) << I;
    EXPECT_EQ(A[I].Line, B[I].Line) << I;
    EXPECT_EQ(A[I].Col, B[I].Col) << I;
  }
}

TEST(QzscanWarc, EachHtmlDocumentIsScannedAsAFileNamedByItsUri) {
  const std::vector<std::string> Parts = Records();
  // One gzip member for each record, joined end to end, while one.warc.gz below holds the whole
  // crawl in a single member. Both, and the plain file, must give the same documents.
  std::string Members;
  for (const std::string& P : Parts) Members += Gzip(P);
  for (const auto& [Name, Bytes] :
       std::map<std::string, std::string>{{"crawl.warc", Join(Parts)},
                                          {"crawl.warc.gz", Members},
                                          {"one.warc.gz", Gzip(Join(Parts))}}) {
    SCOPED_TRACE(Name);
    const std::string Path = WriteScratchFile(Name, Bytes);
    const TRunResult R = Qzscan({"--format=jsonl", Path});
    EXPECT_EQ(R.Status, 1) << "Page2 holds a markup error; " << R.Err;
    EXPECT_EQ(R.Err, "");
    const auto Files = ByFile(R.Out);
    ASSERT_EQ(Files.size(), 3u);
    EXPECT_EQ(Files[0].first, "http://a.example/");
    EXPECT_EQ(Files[1].first, "http://b.example/x");
    EXPECT_EQ(Files[2].first, "file:///c.html");
    // The HTTP header is skipped: each body gives what the same bytes give as a file.
    ExpectSamePlaces(Files[0].second, EventsOf(Page1));
    ExpectSamePlaces(Files[1].second, EventsOf(Page2));
    ExpectSamePlaces(Files[2].second, EventsOf(Page3));
  }
}

TEST(QzscanWarc, TextHeadsAndStatsRowsAreTheUris) {
  const std::string Path = WriteScratchFile("heads.warc", Join(Records()));
  const TRunResult Text = Qzscan({"--events=tag", Path});
  // rfind with position 0 can match only at the start of the output, so this checks that the first
  // head has nothing before it. The later heads must follow a blank line.
  EXPECT_EQ(Text.Out.rfind("==> http://a.example/ <==\n", 0), 0u) << Text.Out;
  EXPECT_NE(Text.Out.find("\n\n==> http://b.example/x <==\n"), std::string::npos) << Text.Out;
  EXPECT_NE(Text.Out.find("\n\n==> file:///c.html <==\n"), std::string::npos) << Text.Out;
  const TRunResult Stats = Qzscan({"--format=stats", Path});
  // The byte count must be that of the body alone, 31 for Page2, without the HTTP header or the
  // record's own header.
  EXPECT_NE(
      Stats.Out.find("http://b.example/x\n  bytes     " + std::to_string(Page2.size()) + "\n"),
      std::string::npos)
      << Stats.Out;
  EXPECT_NE(Stats.Out.find("total: 3 files\n"), std::string::npos) << Stats.Out;
}

TEST(QzscanWarc, DamagedRecordIsReportedAtItsOffsetAndTheRestIsScanned) {
  const std::string Good1 = Record("response", "http://good/1", Http("text/html", Page1));
  // The length "12x" is no number, so the reader cannot use it to step over this record and has to
  // find the next one in another way.
  const std::string Bad =
      "WARC/1.0\r\nWARC-Type: response\r\nContent-Length: 12x\r\n\r\n<p>lost\r\n\r\n";
  std::string Short = Record("response", "http://short/", Http("text/html", "<p>cut <b>"));
  // The searched text is 16 characters long, so the replacement hits the two digits after its
  // first occurrence. The HTTP block is 74 bytes, so a length of 90 claims 16 bytes too many.
  Short.replace(Short.find("Content-Length: ") + 16, 2, "90"); // runs into the next record
  const std::string Good2 =
      Record("resource", "http://good/2", Page3, "Content-Type: text/html\r\n");
  for (const bool Compress : {false, true}) {
    SCOPED_TRACE(Compress ? "gzip" : "plain");
    const std::vector<std::string> Parts = {Good1, Bad, Good2, Short, Good1};
    std::string Bytes;
    // Offsets in the bytes as stored. In the compressed turn they are the starts of gzip members,
    // so the reported offset must count compressed bytes, not unpacked ones.
    std::vector<std::size_t> Starts;
    for (const std::string& P : Parts) {
      Starts.push_back(Bytes.size());
      Bytes += Compress ? Gzip(P) : P;
    }
    const std::string Path = WriteScratchFile(Compress ? "damaged.warc.gz" : "damaged.warc", Bytes);
    const TRunResult R = Qzscan({"--format=jsonl", Path});
    // Damage gives status 2 even though the intact documents around it were scanned and printed.
    EXPECT_EQ(R.Status, 2);
    EXPECT_NE(R.Err.find("qzscan: " + Path + ": damaged record at offset " +
                         std::to_string(Starts[1]) + ": "),
              std::string::npos)
        << R.Err;
    EXPECT_NE(R.Err.find(": damaged record at offset " + std::to_string(Starts[3]) + ": "),
              std::string::npos)
        << R.Err;
    std::vector<std::string> Names;
    for (const auto& [File, Events] : ByFile(R.Out)) Names.push_back(File);
    // What came of the short record before its damage was found is printed, not ended.
    const std::vector<std::string> WithShort = {"http://good/1", "http://good/2", "http://short/",
                                                "http://good/1"};
    const std::vector<std::string> WithoutShort = {"http://good/1", "http://good/2",
                                                   "http://good/1"};
    EXPECT_TRUE(Names == WithShort || Names == WithoutShort) << testing::PrintToString(Names);
  }
}

// A body that cannot be decoded is one document's error, in words, and the run goes on;
// a gzip body is scanned decoded, with positions in the decoded body.
TEST(QzscanWarc, UndecodableBodyIsReportedByItsUriAndTheRestIsScanned) {
  const std::string Encoded = Gzip(Page2);
  const std::string GzipDoc = Record(
      "response", "<http://gz/>",
      "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\n\r\n" + Encoded);
  const std::string Bad =
      Record("response", "<http://bad/>",
             "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: zstd\r\n\r\n<p>x");
  const std::string Good = Record("response", "http://good/1", Http("text/html", Page1));
  const std::string Path =
      WriteScratchFile("coded.warc.gz", Gzip(GzipDoc) + Gzip(Bad) + Gzip(Good));
  const TRunResult R = Qzscan({"--format=jsonl", Path});
  EXPECT_EQ(R.Status, 2);
  EXPECT_EQ(R.Err, "qzscan: " + Path + ": http://bad/: cannot undo the Content-Encoding 'zstd'\n");
  const auto Files = ByFile(R.Out);
  ASSERT_EQ(Files.size(), 2u);
  EXPECT_EQ(Files[0].first, "http://gz/");
  ExpectSamePlaces(Files[0].second, EventsOf(Page2));
  EXPECT_EQ(Files[1].first, "http://good/1");
  ExpectSamePlaces(Files[1].second, EventsOf(Page1));
}

// A document holding a block over the limit is one error; the records after it are scanned.
// The limit is lowered for the test (QZSCAN_MAX_BLOCK) so that a small file reaches it.
TEST(QzscanWarc, ADocumentWithABlockOverTheLimitIsReportedAndTheNextIsScanned) {
  const std::string Big = Record("response", "http://big/",
                                 Http("text/html", "<p>" + std::string(300000, 'x') + "</p>"));
  const std::string Good1 = Record("response", "http://good/1", Http("text/html", Page1));
  const std::string Good2 = Record("response", "http://good/2", Http("text/html", Page2));
  const std::string Path =
      WriteScratchFile("big-block.warc.gz", Gzip(Good1) + Gzip(Big) + Gzip(Good2));
  const TRunResult R = RunProgram(
      "/usr/bin/env", {"QZSCAN_MAX_BLOCK=200000", QZSCAN_PROGRAM, "--format=jsonl", Path});
  EXPECT_EQ(R.Status, 2);
  EXPECT_EQ(R.Err, "qzscan: " + Path +
                       ": http://big/: it holds a block (a tag, comment, script body or text run) "
                       "longer than the 200000 bytes the scanner takes\n");
  const auto Files = ByFile(R.Out);
  ASSERT_GE(Files.size(), 2u);
  EXPECT_EQ(Files.front().first, "http://good/1");
  EXPECT_EQ(Files.back().first, "http://good/2");
  ExpectSamePlaces(Files.back().second, EventsOf(Page2));
}

// qzscan's peak memory in KiB over a run with Args, its stderr written to ErrPath.
long PeakKiB(const std::vector<std::string>& Args, const std::string& ErrPath) {
  std::vector<char*> Argv;
  std::string Program = QZSCAN_PROGRAM;
  Argv.push_back(Program.data());
  std::vector<std::string> Copy = Args;
  for (std::string& A : Copy) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  const pid_t Child = fork();
  if (Child == 0) {
    const int Err = ::open(ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int Null = ::open("/dev/null", O_RDWR);
    ::dup2(Null, 0);
    ::dup2(Null, 1);
    ::dup2(Err, 2);
    ::execv(Argv[0], Argv.data());
    _exit(127);
  }
  int Status = 0;
  rusage Usage{};
  if (Child < 0 || ::wait4(Child, &Status, 0, &Usage) != Child) return -1;
  return Usage.ru_maxrss;
}

// GCC names AddressSanitizer with a macro, clang as a feature.
#if defined(__SANITIZE_ADDRESS__)
#define ZAN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZAN_TEST_ASAN 1
#endif
#endif

// Damage messages stream out as they come, in order, rather than piling up until the
// file's end: a crawl of many damaged records costs qzscan no more memory than a small one.
TEST(QzscanWarc, DamageMessagesStreamOutInOrder) {
  const std::string Damaged = "WARC/1.0\r\nWARC-Type: response\r\n\r\nx\r\n\r\n";
  constexpr int Count = 200000;
  std::string Bytes;
  Bytes.reserve(Damaged.size() * Count);
  for (int I = 0; I < Count; ++I) Bytes += Damaged;
  const std::string Many = WriteScratchFile("many-damaged.warc", Bytes);
  const std::string One = WriteScratchFile("one-damaged.warc", Damaged);
  const std::string ErrPath = ScratchDir() + "/many-damaged.err";
  const long Small = PeakKiB({"--format=stats", "-j", "1", One}, ErrPath);
  const long Large = PeakKiB({"--format=stats", "-j", "1", Many}, ErrPath);
  ASSERT_GT(Small, 0);
#if !defined(ZAN_TEST_ASAN)
  // Held, the messages would take about 40 MB. (AddressSanitizer keeps freed memory in
  // quarantine: its peak says nothing of what was held.)
  EXPECT_LT(Large - Small, 12 * 1024) << "KiB more than for one damaged record";
#endif
  ASSERT_GT(Large, 0);
  std::ifstream Err(ErrPath);
  std::string Line;
  int Lines = 0;
  while (std::getline(Err, Line)) {
    const std::string Expected = "qzscan: " + Many + ": damaged record at offset " +
                                 std::to_string(std::size_t(Lines) * Damaged.size()) +
                                 ": no Content-Length field";
    if (Line != Expected) {
      ADD_FAILURE() << "line " << Lines << ": " << Line;
      break;
    }
    ++Lines;
  }
  EXPECT_EQ(Lines, Count);
}

// --version names the inflater of gzip members; ZAN_WARC_INFLATER=zlib picks zlib where the
// build has ISA-L, so that one build runs both.
TEST(QzscanWarc, VersionNamesTheInflater) {
  const TRunResult R = Qzscan({"--version"});
  EXPECT_EQ(R.Status, 0);
  const std::string Line = R.Out.substr(R.Out.find('\n') + 1);
  EXPECT_TRUE(Line.starts_with("crawl files: gzip members inflated with ISA-L ") ||
              Line.starts_with("crawl files: gzip members inflated with zlib "))
      << Line;
  const TRunResult Z =
      RunProgram("/usr/bin/env", {"ZAN_WARC_INFLATER=zlib", QZSCAN_PROGRAM, "--version"});
  EXPECT_NE(Z.Out.find("\ncrawl files: gzip members inflated with zlib "), std::string::npos)
      << Z.Out;
}

// Whichever inflater the build uses, the same documents, events, damage reports and offsets:
// the default one against zlib's, over damage of every kind a member can have.
TEST(QzscanWarc, BothInflatersGiveTheSameOutput) {
  const std::string Good = Gzip(Record("response", "http://good/", Http("text/html", Page1)));
  std::string Long;
  for (int I = 0; I < 3000; ++I) Long += "<p id=" + std::to_string(I * 7919 % 1000) + ">x</p>\n";
  const std::string Big = Gzip(Record("response", "http://big/", Http("text/html", Long)));
  std::string Flipped = Big, BadCrc = Big, BadHeader = Big;
  for (std::size_t I = Flipped.size() / 2; I < Flipped.size() / 2 + 40; ++I) Flipped[I] ^= 0x33;
  BadCrc[BadCrc.size() - 6] ^= 0x01;
  BadHeader[2] = 7; // not deflate
  const std::string Many = Gzip(Join({Record("response", "http://m/1", Http("text/html", Page1)),
                                      "WARC/1.0\r\nWARC-Type: response\r\n\r\nlost\r\n\r\n",
                                      Record("response", "http://m/2", Http("text/html", Page2))}));
  const std::string Bytes = Good + Flipped + Good + BadCrc + Good + BadHeader + Good + Many + Good +
                            Big.substr(0, Big.size() / 2);
  const std::string Path = WriteScratchFile("inflaters.warc.gz", Bytes);
  for (const char* Format : {"--format=jsonl", "--format=stats"}) {
    const TRunResult A = Qzscan({Format, Path});
    const TRunResult B =
        RunProgram("/usr/bin/env", {"ZAN_WARC_INFLATER=zlib", QZSCAN_PROGRAM, Format, Path});
    EXPECT_EQ(A.Status, 2);
    EXPECT_EQ(A.Status, B.Status);
    EXPECT_EQ(A.Err, B.Err);
    if (std::string(Format) == "--format=jsonl") {
      EXPECT_EQ(A.Out, B.Out);
    }
    EXPECT_NE(A.Err.find("gzip data damaged (CRC or length mismatch)"), std::string::npos) << A.Err;
    EXPECT_NE(A.Err.find("gzip data damaged (not a gzip header)"), std::string::npos) << A.Err;
    EXPECT_NE(A.Err.find("the file ends inside a gzip member"), std::string::npos) << A.Err;
  }
}

// One crawl file on several threads: its reader hands whole documents to the scanning threads,
// and the output is byte for byte what one thread writes, messages and status included,
// whatever comes between the documents (damage, undecodable bodies, NUL bytes, a block over
// the limit, a body too long to be held, which is scanned as it is read).
TEST(QzscanWarc, OneCrawlOnSeveralThreadsWritesWhatOneThreadWrites) {
  std::vector<std::string> Parts;
  for (int I = 0; I < 120; ++I) {
    std::string Page = "<html><body class=d" + std::to_string(I) + ">\n";
    for (int L = 0; L < (I * 37) % 200; ++L)
      Page += "<p id=" + std::to_string(L) + ">line &amp; " + std::to_string(I) + "</p>\r\n";
    if (I % 17 == 3) Page += "<a<b>"; // markup errors
    if (I % 29 == 5) Page += std::string("before\0after", 12);
    const std::string Uri = "http://many/" + std::to_string(I);
    if (I % 11 == 4)
      Parts.push_back(Record("response", Uri,
                             "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: "
                             "gzip\r\n\r\n" +
                                 Gzip(Page)));
    else
      Parts.push_back(Record("response", Uri, Http("text/html", Page)));
    if (I % 23 == 7) Parts.push_back("WARC/1.0\r\nWARC-Type: response\r\n\r\nno length\r\n\r\n");
    if (I % 31 == 9)
      Parts.push_back(Record("response", Uri + "/bad",
                             "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: "
                             "zstd\r\n\r\n<p>x"));
    if (I == 60)
      Parts.push_back(Record("response", "http://many/long",
                             Http("text/html", "<p>" + std::string(1500000, 'y') + "</p>")));
    if (I == 90)
      Parts.push_back(Record("response", "http://many/block",
                             Http("text/html", "<!--" + std::string(300000, '-') + "x")));
  }
  const std::string Plain = Join(Parts);
  std::string Compressed;
  for (const std::string& P : Parts) Compressed += Gzip(P);
  for (const auto& [Name, Bytes] :
       {std::pair{"threads.warc", Plain}, std::pair{"threads.warc.gz", Compressed}}) {
    const std::string Path = WriteScratchFile(Name, Bytes);
    // The report is one page, whose closing table lists every section: it must come whole.
    for (const char* Format : {"--format=jsonl", "--format=text", "--format=html"}) {
      const auto Run = [&](const char* Jobs) {
        return RunProgram("/usr/bin/env",
                          {"QZSCAN_MAX_BLOCK=200000", QZSCAN_PROGRAM, Format, "-j", Jobs, Path});
      };
      const TRunResult One = Run("1");
      EXPECT_EQ(One.Status, 2);
      EXPECT_NE(One.Err.find("http://many/block: it holds a block"), std::string::npos) << One.Err;
      EXPECT_NE(One.Err.find("http://many/9/bad: cannot undo"), std::string::npos) << One.Err;
      EXPECT_NE(One.Err.find("NUL byte"), std::string::npos) << One.Err;
      for (const char* Jobs : {"2", "4", "7"}) {
        SCOPED_TRACE(std::string(Name) + " " + Format + " -j " + Jobs);
        const TRunResult Many = Run(Jobs);
        EXPECT_EQ(Many.Status, One.Status);
        EXPECT_TRUE(Many.Out == One.Out) << Many.Out.size() << " bytes, not " << One.Out.size();
        EXPECT_EQ(Many.Err, One.Err);
      }
    }
  }
}

TEST(QzscanWarc, CrawlsAmongFilesKeepTheirPlaceWithManyJobs) {
  const std::string Crawl = WriteScratchFile("jobs.warc.gz", Gzip(Join(Records())));
  const std::string Page = WriteScratchFile("jobs.html", Page2);
  const std::vector<std::string> Inputs = {Page, Crawl, Page, Crawl, Page};
  for (const char* Format : {"--format=jsonl", "--format=text", "--format=html"}) {
    std::vector<std::string> One = {Format, "-j", "1"}, Many = {Format, "-j", "4"};
    One.insert(One.end(), Inputs.begin(), Inputs.end());
    Many.insert(Many.end(), Inputs.begin(), Inputs.end());
    const TRunResult A = Qzscan(One), B = Qzscan(Many);
    EXPECT_EQ(A.Status, 1) << A.Err;
    EXPECT_EQ(B.Status, 1) << B.Err;
    EXPECT_EQ(A.Out, B.Out) << Format;
  }
}

TEST(QzscanWarc, UnreadableCrawlFileIsAnInputError) {
  // The file is never written, so opening it fails. The whole of the error output is compared,
  // which also rules out any further message.
  const TRunResult R = Qzscan({"--format=jsonl", ScratchDir() + "/missing.warc.gz"});
  EXPECT_EQ(R.Status, 2);
  EXPECT_EQ(R.Err, "qzscan: cannot read '" + ScratchDir() +
                       "/missing.warc.gz': No such file or directory\n");
}

} // namespace
} // namespace qztest
