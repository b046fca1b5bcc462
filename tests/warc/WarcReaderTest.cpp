/*
 * Checks which records of a WARC file are handed out as HTML documents, at which offsets records
 * and damage are reported, and how reading goes on after damage. Most tests build records in
 * memory, join them plain or as gzip members, write them through the WarcFiles fixture and pass
 * the path to ReadAll, which gathers documents and damage in a TFound to compare with what was put
 * in. Tests that need small reads, raw record offsets or the count of inflated bytes drive a
 * reader themselves. Offsets count bytes of the file as stored, so a record inside a gzip member
 * is reported at the start of that member.
 */
#include "WarcFixtures.h"
#include "warc/WarcHtmlReader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using zan::warctest::Gzip;
using zan::warctest::Record;
using zan::warctest::WarcFiles;

using zan::warc::EWarcDamage;
using zan::warc::EWarcIoError;
using zan::warc::TWarcHtmlReader;
using zan::warc::TWarcReader;

// This Content-Length counts the HTTP body. Record writes another one, for the whole block, ahead
// of it, so a search for the first "Content-Length: " in a finished record finds the record's own.
std::string Http(const std::string& ContentType, const std::string& Body) {
  return "HTTP/1.1 200 OK\r\nServer: t\r\nContent-Type: " + ContentType +
         "\r\nContent-Length: " + std::to_string(Body.size()) + "\r\n\r\n" + Body;
}

// Each record its own gzip member, as crawlers write them.
std::string GzipEach(const std::vector<std::string>& Records) {
  std::string Out;
  // Gzip members placed one after another are again a valid gzip file, and each can be inflated
  // without those before it. That is what lets reading start afresh at the next member after
  // damage.
  for (const std::string& R : Records) Out += Gzip(R);
  return Out;
}

std::string Join(const std::vector<std::string>& Records) {
  std::string Out;
  for (const std::string& R : Records) Out += R;
  return Out;
}

// DamageOffsets and Messages grow together, so the same index means the same damage. Documents
// holds the URI and body of those that were read to the end.
struct TFound {
  std::vector<std::pair<std::string, std::string>> Documents;
  std::vector<std::uint64_t> DamageOffsets;
  std::vector<std::string> Messages;
};

// Every document and every damage, reading on after each damage as a user would.
TFound ReadAll(const std::string& Path) {
  TFound Found;
  TWarcHtmlReader Reader(Path);
  zan::warc::TWarcDocument Document;
  // Next and ReadAll share one try, so damage met in the header and damage met in the body are
  // recorded alike, and the loop then calls Next again on the same reader. Another kind of
  // exception passes through and fails the test.
  for (int Guard = 0; Guard < 1000; ++Guard) {
    try {
      if (!Reader.Next(Document)) return Found;
      // Read before the entry is made: if the body turns out damaged, the document is not counted
      // as found.
      std::string Body = Reader.ReadAll();
      Found.Documents.emplace_back(Document.Uri, std::move(Body));
    } catch (const EWarcDamage& Damage) {
      Found.DamageOffsets.push_back(Damage.Offset());
      Found.Messages.push_back(Damage.what());
    }
  }
  // FAIL would not compile here, since it returns without a value and this function returns a
  // TFound.
  ADD_FAILURE() << "reading did not end";
  return Found;
}

const std::string Page1 = "<html><body><p>one</p></body></html>\n";
const std::string Page2 = "<?xml version=\"1.0\"?>\r\n<html xmlns=\"x\"><p>two</p></html>";
// The blank line is the same CRLF CRLF that closes headers and records, so the end of this block
// can be told from Content-Length alone.
const std::string Page3 = "<p>three, a resource\r\n\r\nwith a blank line inside</p>";

// Three of these eight records are HTML documents: a text/html response, an XHTML response with
// its type in mixed case, and a resource whose type stands in the record's own header. The PNG
// response has "<html>" in its bytes to show that the declared type decides, and the dns response
// has no HTTP header at all.
std::vector<std::string> MixedRecords() {
  return {
      Record("warcinfo", "", "software: test\r\n", "Content-Type: application/warc-fields\r\n"),
      Record("request", "http://a.example/", "GET / HTTP/1.1\r\nHost: a.example\r\n\r\n"),
      Record("response", "http://a.example/", Http("text/html; charset=UTF-8", Page1)),
      Record("response", "http://a.example/i.png", Http("image/png", "\x89PNG<html>")),
      Record("response", "http://b.example/x", Http("Application/XHTML+XML", Page2)),
      Record("metadata", "http://b.example/x", "via: t\r\n"),
      Record("resource", "file:///c.html", Page3, "Content-Type: text/html\r\n"),
      Record("response", "dns:a.example", "20240101 a.example. 60 IN A 1.2.3.4\n",
             "Content-Type: text/dns\r\n"),
  };
}

// Copies the page strings when the program starts, so it has to stay below them: objects of one
// source file are initialized in the order they are written.
const std::vector<std::pair<std::string, std::string>> MixedDocuments = {
    {"http://a.example/", Page1}, {"http://b.example/x", Page2}, {"file:///c.html", Page3}};

TEST_F(WarcFiles, FindsTheHtmlDocumentsOfPlainAndCompressedFiles) {
  const std::vector<std::string> Records = MixedRecords();
  // The same records in three layouts: plain, one gzip member per record, and all records in a
  // single member, where the borders between records do not show in the compressed file.
  for (const auto& [Name, Bytes] : std::vector<std::pair<std::string, std::string>>{
           {"mixed.warc", Join(Records)},
           {"mixed.warc.gz", GzipEach(Records)},
           {"one-member.warc.gz", Gzip(Join(Records))}}) {
    SCOPED_TRACE(Name);
    const TFound Found = ReadAll(Write(Name, Bytes));
    EXPECT_EQ(Found.Documents, MixedDocuments);
    // The streamed part is evaluated only when the check fails, and then Messages is not empty, so
    // front() has an element to return.
    EXPECT_TRUE(Found.Messages.empty()) << Found.Messages.front();
  }
}

TEST_F(WarcFiles, RecordOffsetsAreWhereEachRecordBeginsInTheFile) {
  const std::vector<std::string> Records = MixedRecords();
  std::vector<std::uint64_t> PlainStarts, MemberStarts;
  std::uint64_t Plain = 0, Member = 0;
  std::string Compressed;
  // Both starts are noted before the record is added: the first is 0 and the next is the size of
  // what has been written so far, in plain bytes for one file and in compressed bytes for the
  // other.
  for (const std::string& R : Records) {
    PlainStarts.push_back(Plain);
    MemberStarts.push_back(Member);
    Plain += R.size();
    Compressed += Gzip(R);
    Member = Compressed.size();
  }
  for (const auto& [Path, Starts] : {std::pair{Write("o.warc", Join(Records)), PlainStarts},
                                     std::pair{Write("o.warc.gz", Compressed), MemberStarts}}) {
    // TWarcReader hands out records of all types, so warcinfo, request and metadata count here
    // too. The loop never reads a block, so Next has to get past unread ones by itself.
    TWarcReader Reader(Path);
    zan::warc::TWarcRecord R;
    std::vector<std::uint64_t> Offsets;
    while (Reader.Next(R)) Offsets.push_back(R.Offset);
    EXPECT_EQ(Offsets, Starts) << Path;
  }
}

TEST_F(WarcFiles, BodyInPiecesEqualsTheWholeBody) {
  // The body is 300007 bytes, so a 7-byte buffer needs at least 42859 reads that return data. The
  // repeated letter shrinks to very little, so a small stretch of the file yields far more than
  // one read can take.
  const std::string Big(300000, 'x');
  const std::string Body = "<p>" + Big + "</p>";
  const std::string Path =
      Write("big.warc.gz", GzipEach({Record("response", "u", Http("text/html", Body))}));
  TWarcHtmlReader Reader(Path);
  zan::warc::TWarcDocument Document;
  ASSERT_TRUE(Reader.Next(Document));
  std::string Pieces;
  char Buffer[7];
  while (std::size_t N = Reader.Read(Buffer, sizeof Buffer)) Pieces.append(Buffer, N);
  EXPECT_EQ(Pieces, Body);
  EXPECT_FALSE(Reader.Next(Document));
}

TEST_F(WarcFiles, DamagedRecordsAreReportedAtTheirOffsetAndTheRestIsFound) {
  const std::string Good1 = Record("response", "http://good/1", Http("text/html", Page1));
  const std::string Good2 =
      Record("resource", "http://good/2", Page3, "Content-Type: text/html\r\n");
  const std::string Html = Http("text/html", "<p>lost</p>");
  struct TCase {
    const char* Name;
    std::string Damaged;
    const char* Reason;
  };
  // The first "Content-Length: " is the record's own, and 16 is the length of that text, so the
  // replacement hits its two digits. The true value is 86; with 20 the block would end inside the
  // HTTP header, where no CRLF CRLF stands.
  std::string TooShort = Record("response", "http://bad/", Html);
  TooShort.replace(TooShort.find("Content-Length: ") + 16, 2, "20"); // fewer bytes than the block
  // 99 is 13 more than the true 86: it swallows the 4 bytes that close the record and 9 bytes of
  // the next one, which must still be found afterwards.
  std::string TooLong = Record("response", "http://bad/", Html);
  TooLong.replace(TooLong.find("Content-Length: ") + 16, 2, "99"); // runs into the next record
  // Each case spoils one thing in the middle record. In the first, substr(10) drops the line
  // "WARC/1.0\r\n" so that a wrong one can take its place.
  const std::vector<TCase> Cases = {
      {"no version line", "WARX/1.0\r\n" + Record("response", "http://bad/", Html).substr(10),
       "no \"WARC/\" version line"},
      {"line without a colon",
       Record("response", "http://bad/", Html, "This line has no colon\r\n"), "without a field"},
      {"no length",
       "WARC/1.0\r\nWARC-Type: response\r\nWARC-Target-URI: http://bad/\r\n\r\n" + Html +
           "\r\n\r\n",
       "no Content-Length"},
      {"length not a number",
       "WARC/1.0\r\nWARC-Type: response\r\nContent-Length: 12x\r\n\r\n" + Html + "\r\n\r\n",
       "not a number"},
      {"length too short", TooShort, "does not end where Content-Length says"},
      {"length too long", TooLong, "does not end where Content-Length says"},
  };
  for (const TCase& Case : Cases) {
    for (const bool Compress : {false, true}) {
      SCOPED_TRACE(std::string(Case.Name) + (Compress ? " (gzip)" : " (plain)"));
      const std::vector<std::string> Records = {Good1, Case.Damaged, Good2};
      const std::string Bytes = Compress ? GzipEach(Records) : Join(Records);
      // Gzip gives the same bytes for the same input, so the size of Good1 compressed again is the
      // offset of the second member.
      const std::uint64_t DamagedAt = Compress ? Gzip(Good1).size() : Good1.size();
      // The name ends in .warc for the compressed bytes too, so compression has to be recognized
      // from the content.
      const TFound Found = ReadAll(Write("damaged.warc", Bytes));
      // Exactly one report per damaged record. ASSERT also keeps Messages[0] below from reading an
      // empty vector.
      ASSERT_EQ(Found.DamageOffsets, std::vector<std::uint64_t>{DamagedAt});
      EXPECT_NE(
          Found.Messages[0].find("damaged record at offset " + std::to_string(DamagedAt) + ": "),
          std::string::npos)
          << Found.Messages[0];
      EXPECT_NE(Found.Messages[0].find(Case.Reason), std::string::npos) << Found.Messages[0];
      const std::vector<std::pair<std::string, std::string>> Expected = {{"http://good/1", Page1},
                                                                         {"http://good/2", Page3}};
      EXPECT_EQ(Found.Documents, Expected);
    }
  }
}

TEST_F(WarcFiles, DamagedCompressedDataIsSkippedToTheNextMember) {
  const std::string Good1 = Gzip(Record("response", "http://good/1", Http("text/html", Page1)));
  std::string Bad =
      Gzip(Record("response", "http://bad/", Http("text/html", std::string(500, 'q'))));
  // Leaves the 10-byte gzip header and the 8-byte trailer whole, so the member is still recognized
  // and fails while it is being inflated.
  for (std::size_t I = 12; I < Bad.size() - 8; ++I) Bad[I] = static_cast<char>(Bad[I] ^ 0x5a);
  const std::string Good2 =
      Gzip(Record("resource", "http://good/2", Page3, "Content-Type: text/html\r\n"));
  const std::vector<std::pair<std::string, std::string>> BothGood = {{"http://good/1", Page1},
                                                                     {"http://good/2", Page3}};
  {
    const TFound Found = ReadAll(Write("bits.warc.gz", Good1 + Bad + Good2));
    EXPECT_EQ(Found.DamageOffsets, std::vector<std::uint64_t>{Good1.size()});
    ASSERT_FALSE(Found.Messages.empty());
    EXPECT_NE(Found.Messages[0].find("gzip data damaged"), std::string::npos) << Found.Messages[0];
    EXPECT_EQ(Found.Documents, BothGood);
  }
  {
    // Cut in the middle of the last member: what comes before it is still read.
    const std::string Cut = Good1 + Good2.substr(0, Good2.size() / 2);
    const TFound Found = ReadAll(Write("cut.warc.gz", Cut));
    // The offset is where the cut member begins, not where the file ends.
    EXPECT_EQ(Found.DamageOffsets, std::vector<std::uint64_t>{Good1.size()});
    ASSERT_FALSE(Found.Messages.empty());
    EXPECT_NE(Found.Messages[0].find("the file ends inside a gzip member"), std::string::npos)
        << Found.Messages[0];
    EXPECT_EQ(Found.Documents,
              (std::vector<std::pair<std::string, std::string>>{{"http://good/1", Page1}}));
  }
}

TEST_F(WarcFiles, AFileCutInsideABlockIsDamageNotAShortDocument) {
  const std::string Good = Record("response", "http://good/1", Http("text/html", Page1));
  const std::string Cut = Record("response", "http://cut/", Http("text/html", Page2));
  // The last 4 bytes of a record are its closing CRLF CRLF, so cutting 10 also takes 6 from the
  // page: it would end in "<" where "</html>" stood.
  const TFound Found = ReadAll(Write("cut.warc", Good + Cut.substr(0, Cut.size() - 10)));
  EXPECT_EQ(Found.DamageOffsets, std::vector<std::uint64_t>{Good.size()});
  ASSERT_FALSE(Found.Messages.empty());
  EXPECT_NE(Found.Messages[0].find("the file ends"), std::string::npos) << Found.Messages[0];
  EXPECT_EQ(Found.Documents,
            (std::vector<std::pair<std::string, std::string>>{{"http://good/1", Page1}}));
}

TEST_F(WarcFiles, AFileThatCannotBeOpenedIsAnIoError) {
  try {
    // The constructor itself has to throw; no call to Next is needed to learn that the file is
    // missing.
    TWarcHtmlReader Reader("/nonexistent/zanhtml/crawl.warc");
    FAIL() << "no error";
  } catch (const EWarcIoError& Error) {
    EXPECT_EQ(Error.Error(), ENOENT);
    EXPECT_EQ(std::string(Error.what()),
              "cannot read '/nonexistent/zanhtml/crawl.warc': No such file or directory");
  }
}

// IsHtmlType is static and needs no file, so this is a plain TEST without the fixture. Letter
// case, space around the type and whatever follows the semicolon do not count, but the type must
// match whole: text/htmlx is not HTML.
TEST(WarcHtmlTypes, MediaTypeWithoutCaseAndParameters) {
  const std::pair<const char*, bool> Cases[] = {
      {"text/html", true},
      {"TEXT/HTML; charset=utf-8", true},
      {" text/html ;q", true},
      {"application/xhtml+xml", true},
      {"text/htmlx", false},
      {"text/plain", false},
      {"", false},
      {"application/xml", false},
  };
  for (const auto& [Type, Html] : Cases) EXPECT_EQ(TWarcHtmlReader::IsHtmlType(Type), Html) << Type;
}

} // namespace

namespace {

// A page of letters that compress poorly, so that damage to its compressed data is found
// only well inside it.
std::string Noise(std::size_t Size) {
  std::string Text;
  std::uint32_t State = 12345;
  for (std::size_t I = 0; I < Size; ++I) {
    // Unsigned arithmetic wraps, and the fixed start value gives the same text in each run, so
    // compressed sizes and the places of damage repeat. The letter is taken from the high bits
    // because the low bits of such a generator repeat after short periods.
    State = State * 1103515245u + 12345u;
    Text += static_cast<char>('a' + (State >> 16) % 26);
  }
  return Text;
}

// Records without Content-Length in one gzip member (a whole .warc run through gzip): each
// is damage, and resync goes on from where the damaged record began without inflating the
// member from its start again.
TEST_F(WarcFiles, ResyncInsideOneGzipMemberDoesNotInflateItAgain) {
  std::string Plain;
  for (int I = 0; I < 2000; ++I)
    Plain += "WARC/1.0\r\nWARC-Type: response\r\nWARC-Target-URI: http://x/" + std::to_string(I) +
             "\r\n\r\n" + Http("text/html", "<p>" + Noise(200) + "</p>") + "\r\n\r\n";
  Plain += Record("response", "http://good/", Http("text/html", Page1));
  const std::string Path = Write("many.warc.gz", Gzip(Plain));
  TWarcHtmlReader Reader(Path);
  zan::warc::TWarcDocument Document;
  int Damaged = 0;
  std::vector<std::string> Found;
  // A good run takes 2002 rounds: 2000 damages, one document and the end.
  for (int Guard = 0; Guard < 3000; ++Guard) {
    try {
      if (!Reader.Next(Document)) break;
      Found.push_back(Document.Uri + " " + Reader.ReadAll());
    } catch (const EWarcDamage& Damage) {
      // All records lie in one member that begins at 0, so they share that offset; the count below
      // is what shows that each was reported once.
      EXPECT_EQ(Damage.Offset(), 0u);
      EXPECT_EQ(Damage.Reason(), "no Content-Length field");
      ++Damaged;
    }
  }
  EXPECT_EQ(Damaged, 2000);
  EXPECT_EQ(Found, std::vector<std::string>{"http://good/ " + Page1});
  // Each resync inflates at most one buffer again: far less than the member once per record.
  EXPECT_LT(Reader.Records().BytesInflated(), 2000u * (256u << 10) / 10 + Plain.size());
  // The tighter of the two limits: Plain is about 700,000 bytes, so this allows about 2.8 million
  // where the line above allows about 53 million. Inflating the member from its start for each
  // record could reach 1.4 billion.
  EXPECT_LT(Reader.Records().BytesInflated(), 4 * Plain.size());
}

// Damage late in a member that holds a good record and a damaged one: the good record before
// the damage is read, the damage reported once, and the first record of the next member
// found, whatever resync meets on its way back.
TEST_F(WarcFiles, TheRecordAfterADamagedMemberIsFound) {
  const std::string Good1 = Record("response", "http://good/1", Http("text/html", Page1));
  const std::string Bad = Record("response", "http://bad/", Http("text/html", Noise(20000)));
  std::string Member = Gzip(Good1 + Bad);
  // The noise of the bad record makes up nearly all of the member, so three quarters of the way in
  // lies well inside that record, and the data of Good1 at the front stays whole.
  for (std::size_t I = Member.size() * 3 / 4; I < Member.size() - 8; ++I)
    Member[I] = static_cast<char>(Member[I] ^ 0x5a);
  const std::string Good2 =
      Record("resource", "http://good/2", Page3, "Content-Type: text/html\r\n");
  const TFound Found = ReadAll(Write("late.warc.gz", Member + Gzip(Good2)));
  // The bad record is reported at 0, the start of the member it shares with Good1. Going back
  // there must not hand out Good1 a second time, which the exact list of documents below would
  // show.
  EXPECT_EQ(Found.DamageOffsets, std::vector<std::uint64_t>{0});
  EXPECT_EQ(Found.Documents, (std::vector<std::pair<std::string, std::string>>{
                                 {"http://good/1", Page1}, {"http://good/2", Page3}}));
}

// A record cut inside its header, the next record right after the cut: the cut one is
// reported, the next one read.
TEST_F(WarcFiles, ARecordCutInsideItsHeaderIsReported) {
  const std::string Good1 = Record("response", "http://good/1", Http("text/html", Page1));
  const std::string Good2 = Record("response", "http://good/2", Http("text/html", Page2));
  const std::string Whole = Record("response", "http://cut/", Http("text/html", Page3));
  for (const std::string Cut :
       {"WARC-Type: resp", "WARC-Target-URI: http://cu", "WARC-Target-URI: http://cut/\r\n",
        "WARC-Target-URI: http://cut/\r\nContent-Le"}) {
    // Keeps the record up to and including the Cut text, which therefore has to occur in Whole.
    // Nothing closes the header: in the plain file the first cut runs on as "WARC-Type:
    // respWARC/1.0", while the third ends on a full line, so the next version line stands where a
    // field is expected.
    const std::string Damaged = Whole.substr(0, Whole.find(Cut) + Cut.size());
    for (const bool Compress : {false, true}) {
      SCOPED_TRACE(Cut + (Compress ? " (gzip)" : " (plain)"));
      const std::vector<std::string> Records = {Good1, Damaged, Good2};
      const TFound Found = ReadAll(Write("cut.warc", Compress ? GzipEach(Records) : Join(Records)));
      // The damage belongs to the start of the cut record, although it may come to light only at
      // the version line of the next one, and that line must not be lost with it.
      const std::uint64_t DamagedAt = Compress ? Gzip(Good1).size() : Good1.size();
      EXPECT_EQ(Found.DamageOffsets, std::vector<std::uint64_t>{DamagedAt});
      EXPECT_EQ(Found.Documents, (std::vector<std::pair<std::string, std::string>>{
                                     {"http://good/1", Page1}, {"http://good/2", Page2}}));
    }
  }
}

} // namespace
