// HTTP bodies as a crawl reader hands them out: de-chunked and decoded, in pieces or whole,
// whatever the body's size or what its record claims; a body that cannot be decoded is an
// error of that document alone.

#include "WarcFixtures.h"
#include "warc/WarcHtmlReader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#if ZAN_TEST_BROTLI
#include <brotli/encode.h>
#endif

#include <cstdint>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using zan::warctest::Chunked;
using zan::warctest::Compress;
using zan::warctest::Gzip;
using zan::warctest::Record;
using zan::warctest::WarcFiles;

using zan::warc::EWarcBodyError;
using zan::warc::EWarcDamage;
using zan::warc::TWarcDocument;
using zan::warc::TWarcHtmlReader;

// Headers must be empty or whole lines that each end in CRLF, because the CRLF added after them is
// the blank line that ends the HTTP header. No Content-Length is added here; a case that wants one
// passes it in Headers.
std::string Response(const std::string& Headers, const std::string& Body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n" + Headers + "\r\n" + Body;
}

// Deflate and RawDeflate both travel under the name "deflate" in Encodings, so the reader has to
// tell from the bytes whether a zlib header is there.
std::string Deflate(const std::string& Data) {
  return Compress(Data, MAX_WBITS);
}
std::string RawDeflate(const std::string& Data) {
  return Compress(Data, -MAX_WBITS);
}

#if ZAN_TEST_BROTLI
std::string Brotli(const std::string& Data) {
  std::string Out(BrotliEncoderMaxCompressedSize(Data.size()), '\0');
  // Size goes in as the room in Out and comes back as the number of bytes written, which is why
  // Out is cut to it afterwards.
  std::size_t Size = Out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, Data.size(),
                                    reinterpret_cast<const std::uint8_t*>(Data.data()), &Size,
                                    reinterpret_cast<std::uint8_t*>(Out.data())));
  Out.resize(Size);
  return Out;
}
#endif

// A page longer than every buffer on the way.
std::string LongPage() {
  std::string Page = "<!DOCTYPE html>\r\n<html><body>\n";
  // Each line is 34 to 37 bytes, so the page comes to about 330,000 bytes, and even chunks of
  // 200000 split it in two. The running number makes the lines differ, so a piece lost, repeated
  // or swapped shows in the comparison.
  for (int I = 0; I < 9000; ++I)
    Page +=
        "<p class=x" + std::to_string(I % 7) + ">line " + std::to_string(I) + " &amp; more</p>\n";
  return Page + "</body></html>\n";
}

struct TEncoded {
  const char* Name;
  std::string Headers;
  std::string Body;
};

// The same page under each coding, so one expected text serves all cases. Where codings are
// stacked, the headers name them in the order they were applied and the reader has to undo the
// last one first: for deflate then gzip the body is Gzip(Deflate(Page)). Transfer-Encoding lies
// outside Content-Encoding, so chunks are removed before decoding, whichever header comes first.
std::vector<TEncoded> Encodings(const std::string& Page) {
  std::vector<TEncoded> Cases = {
      {"plain", "Content-Length: " + std::to_string(Page.size()) + "\r\n", Page},
      {"chunked", "Transfer-Encoding: chunked\r\n", Chunked(Page, 1000)},
      {"chunked in big chunks", "Transfer-Encoding: Chunked\r\n", Chunked(Page, 200000)},
      {"gzip", "Content-Encoding: gzip\r\n", Gzip(Page)},
      {"x-gzip", "Content-Encoding: x-gzip\r\n", Gzip(Page)},
      {"gzip in two members", "Content-Encoding: gzip\r\n",
       Gzip(Page.substr(0, 1000)) + Gzip(Page.substr(1000))},
      {"deflate (zlib)", "Content-Encoding: deflate\r\n", Deflate(Page)},
      {"deflate (raw)", "Content-Encoding: deflate\r\n", RawDeflate(Page)},
      {"identity and gzip", "Content-Encoding: identity, GZIP\r\n", Gzip(Page)},
      {"chunked gzip", "Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n",
       Chunked(Gzip(Page), 777)},
      {"deflate then gzip, on two lines", "Content-Encoding: deflate\r\nContent-Encoding: gzip\r\n",
       Gzip(Deflate(Page))},
  };
#if ZAN_TEST_BROTLI
  Cases.push_back({"br", "Content-Encoding: br\r\n", Brotli(Page)});
  Cases.push_back({"chunked br", "Transfer-Encoding: chunked\r\nContent-Encoding: br\r\n",
                   Chunked(Brotli(Page), 300)});
#endif
  return Cases;
}

TEST_F(WarcFiles, BodiesAreDechunkedAndDecodedInPiecesAndWhole) {
  const std::string Page = LongPage();
  for (const TEncoded& Case : Encodings(Page)) {
    // Compression of the file is separate from the coding of the body: with Gz set, a gzip body
    // lies inside a gzip member and both layers have to come off.
    for (const bool Gz : {false, true}) {
      SCOPED_TRACE(std::string(Case.Name) + (Gz ? " in .warc.gz" : " in .warc"));
      const std::string R =
          Record("response", "<http://a.example/x>", Response(Case.Headers, Case.Body));
      // A second record shows that reading the body to its end leaves the reader where the next
      // record can be found.
      const std::string Tail =
          Record("resource", "http://a.example/y", "<p>after", "Content-Type: text/html\r\n");
      const std::string Path = Write("body.warc", Gz ? Gzip(R) + Gzip(Tail) : R + Tail);
      {
        TWarcHtmlReader Reader(Path);
        TWarcDocument Document;
        ASSERT_TRUE(Reader.Next(Document));
        EXPECT_EQ(Document.Uri, "http://a.example/x"); // without the angle brackets
        std::string Pieces;
        // An uneven size, so the ends of the pieces drift across the chunks instead of falling on
        // their borders.
        char Buffer[4093];
        while (std::size_t N = Reader.Read(Buffer, sizeof Buffer)) Pieces.append(Buffer, N);
        // Compared inside EXPECT_TRUE so that a failure prints two sizes and not two pages of
        // 330,000 bytes.
        EXPECT_TRUE(Pieces == Page) << Pieces.size() << " bytes, not " << Page.size();
        ASSERT_TRUE(Reader.Next(Document));
        EXPECT_EQ(Reader.ReadAll(), "<p>after");
        EXPECT_FALSE(Reader.Next(Document));
      }
      // The pieces have used up the first reader's body, so ReadAll gets a fresh reader on the
      // same file.
      TWarcHtmlReader Reader(Path);
      TWarcDocument Document;
      ASSERT_TRUE(Reader.Next(Document));
      EXPECT_TRUE(Reader.ReadAll() == Page);
    }
  }
}

TEST_F(WarcFiles, AnUndecodableBodyIsAnErrorOfItsDocumentAndTheNextIsRead) {
  const std::string Page = "<p>a page that is long enough to be compressed, compressed</p>\n";
  std::string BadGzip = Gzip(LongPage());
  // Starts after the 10-byte gzip header and stops before the 8-byte trailer, so the damage lies
  // in the deflate data and the body is still recognized as gzip.
  for (std::size_t I = 40; I < BadGzip.size() - 8; I += 3)
    BadGzip[I] = static_cast<char>(~BadGzip[I]);
  const std::string Gz = Gzip(Page);
  struct TCase {
    const char* Name;
    std::string Headers, Body;
    const char* Reason;
  };
  // Reason is a part of the expected message, looked for with find. In "3\r\nabcd" the size covers
  // abc, so the d stands where the chunk's closing CRLF must be.
  std::vector<TCase> Cases = {
    {"unknown coding", "Content-Encoding: compress\r\n", Page,
     "cannot undo the Content-Encoding 'compress'"},
    {"unknown transfer coding", "Transfer-Encoding: zstd, chunked\r\n", Chunked(Page, 9),
     "cannot undo the Transfer-Encoding 'zstd'"},
    {"chunk size not hexadecimal", "Transfer-Encoding: chunked\r\n", "zz\r\n" + Page,
     "chunk size is not a hexadecimal number"},
    {"chunk longer than its size", "Transfer-Encoding: chunked\r\n", "3\r\nabcd\r\n0\r\n\r\n",
     "a chunk does not end where its size says"},
    {"no last chunk", "Transfer-Encoding: chunked\r\n", "5\r\n<p>ab\r\n",
     "the chunked body is cut short"},
    {"damaged gzip", "Content-Encoding: gzip\r\n", BadGzip, "the gzip body is damaged"},
    {"gzip cut short", "Content-Encoding: gzip\r\n", Gz.substr(0, Gz.size() / 2),
     "the gzip body is cut short"},
    {"not deflate data", "Content-Encoding: deflate\r\n", Page, "the deflate body is damaged"},
#if ZAN_TEST_BROTLI
    {"damaged br", "Content-Encoding: br\r\n", "\xff\xff\xff\xff" + Page, "the br body is damaged"},
#endif
  };
  const std::string Good1 = Record("response", "http://good/1", Response("", "<p>one"));
  const std::string Good2 = Record("response", "http://good/2", Response("", "<p>two"));
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Bad = Record("response", "http://bad/", Response(Case.Headers, Case.Body));
    const std::string Path = Write("bad.warc", Good1 + Bad + Good2);
    TWarcHtmlReader Reader(Path);
    TWarcDocument Document;
    std::vector<std::string> Bodies, Errors;
    // A good run takes four rounds: a document, the error, a document and the end. The limit keeps
    // a reader that reports the same error again and again from hanging the test.
    for (int Guard = 0; Guard < 10; ++Guard) {
      try {
        if (!Reader.Next(Document)) break;
        // When ReadAll throws, nothing is pushed, so Bodies holds no part of the bad document.
        Bodies.push_back(Document.Uri + " " + Reader.ReadAll());
      } catch (const EWarcBodyError& Error) {
        EXPECT_EQ(Error.Uri(), "http://bad/");
        // The file is plain, so the bad record begins right after the bytes of Good1.
        EXPECT_EQ(Error.Offset(), Good1.size());
        EXPECT_EQ(std::string(Error.what()), Path + ": http://bad/: " + Error.Reason());
        Errors.push_back(Error.Reason());
      }
    }
    EXPECT_EQ(Bodies, (std::vector<std::string>{"http://good/1 <p>one", "http://good/2 <p>two"}));
    // ASSERT, because Errors[0] is read next.
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find(Case.Reason), std::string::npos) << Errors[0];
  }
}

// The record claims more than the file holds, far more than memory: the body is what
// arrives, and the damage is reported.
TEST_F(WarcFiles, ABodyIsNeverSizedByWhatItsRecordClaims) {
  const std::string Body = Response("", "<p>short</p>");
  for (const char* Claim : {"8589934592", "100000000000000000"}) {
    SCOPED_TRACE(Claim);
    // Written by hand because Record would put in the true length. 8589934592 is 8 GiB, while the
    // block is well under a hundred bytes.
    const std::string R =
        "WARC/1.0\r\nWARC-Type: response\r\nWARC-Target-URI: http://x/\r\nContent-Length: " +
        std::string(Claim) + "\r\n\r\n" + Body;
    const std::string Path = Write("claim.warc.gz", Gzip(R));
    // In a child, so that what reading adds to the peak is its own: the child starts with
    // what the test process holds (more after other tests, and under a sanitizer).
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      // ru_maxrss is a high-water mark that does not fall when memory is freed, so the difference
      // from Before also catches a large buffer that was already released.
      const auto Peak = [] {
        rusage Usage{};
        getrusage(RUSAGE_SELF, &Usage);
        return Usage.ru_maxrss;
      };
      const long Before = Peak();
      // 3 stays when an exception other than EWarcDamage arrives; 4 means damage with another
      // reason.
      int Status = 3;
      try {
        TWarcHtmlReader Reader(Path);
        TWarcDocument Document;
        if (Reader.Next(Document)) Reader.ReadAll();
        Status = 2; // no damage reported
      } catch (const EWarcDamage& Damage) {
        Status = std::string(Damage.Reason()).find("the file ends") == 0 ? 0 : 4;
      } catch (...) {}
      if (Status == 0 && Peak() - Before >= 64 * 1024) Status = 5; // KiB
      // _exit leaves at once, so the child does not return into the test framework, run TearDown
      // and remove the file that belongs to the parent.
      _exit(Status);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    // A child killed by a signal has no exit status to read, so that case fails here.
    ASSERT_TRUE(WIFEXITED(Status));
    // 5: reading added 64 MB or more to the peak.
    EXPECT_EQ(WEXITSTATUS(Status), 0);
  }
}

} // namespace
