// The stream reports what the whole-text scan reports, however the text is cut.

#include "EventLog.h"

#include "core/MarkupScanner.h"
#include "core/MarkupStream.h"
#include "text/Isa.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zantest::TEventLog;

std::vector<std::string> Whole(std::string_view Text, int AbortAt = 0) {
  TEventLog Log;
  Log.AbortAtError = AbortAt;
  zan::ScanMarkup(Text, Log);
  return Log.Lines;
}

// The text fed in pieces that end at the given cut offsets (rising, inside the text).
std::vector<std::string> Streamed(std::string_view Text, const std::vector<std::size_t>& Cuts,
                                  int AbortAt = 0) {
  TEventLog Log;
  Log.AbortAtError = AbortAt;
  zan::TMarkupStream<TEventLog> Stream(Log);
  std::size_t From = 0;
  for (const std::size_t Cut : Cuts) {
    Stream.Feed(Text.substr(From, Cut - From));
    From = Cut;
  }
  Stream.Feed(Text.substr(From));
  Stream.Finish();
  return Log.Lines;
}

std::string ReadFile(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

// Small documents that reach every block kind, every error and every line-end rule.
std::vector<std::string> Documents() {
  std::vector<std::string> Docs = {
      "",
      "Hello\r\n",
      "<p a=1>x</p>\r\n",
      "<!-- note -->\r\n<!-- a -- b -->\r\n<!-- x --->\r\n<!-- a -- -- >\r\n<!---->\r\n",
      "<!-->\r\n",
      "<!-- open\r\n",
      "<script>if (a<b) go();</script>\r\n",
      "<script>\r\nx = 1;\r\n</SCRIPT>\r\n",
      "<script>\r\n<!-- code -->\r\n</script>\r\n",
      "<script><!-- a --> b();</script>\r\n",
      "<script></script>\r\n<script>x\r\n",
      "<script>a</script >\r\n",
      "<script>\r\n",
      "<script>   \r\n  ",
      "<script>  <!",
      "<!DOCTYPE html>\r\n< !--x-->\r\n<!>\r\n</p>\r\n<br/>\r\n<br />\r\n< p >\r\n<>\r\n",
      "<b> </b>\r\n<p>\r\n\r\n\r\n<p>\r\n",
      "<p\r\n",
      "abc<\r\n",
      "a>b\r\n<a<b>\r\n",
      "<a b=\"<\">\r\n<a b=\">\">\r\n<p =x>\r\n<script a<b>x</script>\r\n",
      "<!-- x --\r\n",
      "<!-- a -- b\r\n",
      "<a href=\"x&amp;y\" title='a  b' c = d e>t &lt; u\r\n  v</a>\r",
      "<p>\r",
      "<p>\n",
      "<p>\r\r\n",
      "<!-- x -->\r",
      "x\r\n<!-- ---- -->--->",
      "<!-- x -- \t \r\n -->",
      "<!-- x -",
      "<!-- x --",
      "<a",
      "<",
      "<!",
      "<!-",
      "<script><!-- x",
      "<script>x</scrip",
      "<SCRIPT>x</ScRiPt>y",
      // Names and values that cross the blocks the searches read, with the bytes they look
      // for in each part.
      "<div class=\"a  b\" data-a-rather-long-attribute-name=\"a value that runs past a block\""
      " id='x&amp;y'\r\n title=\"\tx\" z=\"<\" w=\"\" v=\" lead\">t</div>\r\n",
  };
  for (const char* Folder : {ZAN_FUZZ_SCAN_CORPUS, ZAN_QZSCAN_FIXTURES})
    for (const auto& Entry : std::filesystem::directory_iterator(Folder))
      Docs.push_back(ReadFile(Entry.path()));
  return Docs;
}

// The tests below run on each body the build and the processor have: the stream and the whole
// scan take the core's stamp of that body.
class MarkupStreamOnEachBody : public testing::TestWithParam<zan::simd::EIsa> {
protected:
  MarkupStreamOnEachBody() : FUse(GetParam()) {}

private:
  zan::simd::TIsaOverride FUse;
};
INSTANTIATE_TEST_SUITE_P(Bodies, MarkupStreamOnEachBody,
                         testing::ValuesIn(zan::simd::SupportedIsas()), [](const auto& Info) {
                           return std::string(zan::simd::IsaName(Info.param));
                         });

TEST_P(MarkupStreamOnEachBody, EveryCutPointOfEveryDocumentGivesTheWholeScan) {
  for (const std::string& Doc : Documents()) {
    const auto Expected = Whole(Doc);
    if (Doc.size() > 4000) continue; // every cut of the large fixtures takes too long
    for (std::size_t Cut = 0; Cut <= Doc.size(); ++Cut)
      ASSERT_EQ(Streamed(Doc, {Cut}), Expected) << testing::PrintToString(Doc) << " cut at " << Cut;
  }
}

TEST_P(MarkupStreamOnEachBody, OneByteAtATimeAndRandomCutsGiveTheWholeScan) {
  std::mt19937 Random(11);
  for (const std::string& Doc : Documents()) {
    const auto Expected = Whole(Doc);
    std::vector<std::size_t> Every;
    for (std::size_t I = 1; I < Doc.size(); ++I) Every.push_back(I);
    ASSERT_EQ(Streamed(Doc, Every), Expected) << testing::PrintToString(Doc);
    for (int Round = 0; Round < 20; ++Round) {
      std::vector<std::size_t> Cuts;
      for (std::size_t I = 1; I < Doc.size(); ++I)
        if (Random() % 7 == 0) Cuts.push_back(I);
      ASSERT_EQ(Streamed(Doc, Cuts), Expected) << testing::PrintToString(Doc);
    }
  }
}

// Random documents over the bytes that matter to the scan.
TEST_P(MarkupStreamOnEachBody, RandomDocumentsCutAtRandomGiveTheWholeScan) {
  std::mt19937 Random(5);
  const std::string_view Alphabet[] = {
      "<",    ">", "!",  "-", "--", "<!--",  "-->",    " ",         "\r",       "\n",
      "\r\n", "=", "\"", "'", "a",  "&amp;", "script", "</script>", "<script>", "x"};
  for (int N = 0; N < 3000; ++N) {
    std::string Doc;
    const int Parts = static_cast<int>(Random() % 30);
    for (int P = 0; P < Parts; ++P) Doc += Alphabet[Random() % std::size(Alphabet)];
    const int AbortAt = static_cast<int>(Random() % 4);
    const auto Expected = Whole(Doc, AbortAt);
    std::vector<std::size_t> Cuts;
    for (std::size_t I = 1; I < Doc.size(); ++I)
      if (Random() % 3 == 0) Cuts.push_back(I);
    ASSERT_EQ(Streamed(Doc, Cuts, AbortAt), Expected) << testing::PrintToString(Doc);
  }
}

// Blocks that stay open over ten million one-byte pieces: a stream that searched each block
// again from its start at every piece would not finish.
TEST(MarkupStream, BlocksOpenOverMillionsOfPiecesFinish) {
  struct TCase {
    std::string Opening;
    char Filler;
    std::string Closing;
    std::size_t Length;
  };
  const TCase Cases[] = {
      {"<!--", 'x', "", 10'000'000},     // a comment that never closes
      {"<!-- a --", ' ', "", 2'000'000}, // closing dashes, then blanks
      {"<!-- a -", '-', ">", 2'000'000}, // a run of dashes
      {"text", 'x', "<p>", 2'000'000},   // a text run
      {"<script>", 'x', "</script>", 2'000'000},
      {"<script>", ' ', "<!-- -->", 2'000'000},
      {"<!DOCTYPE", 'x', ">", 2'000'000},
      {"<a b", 'c', ">", 2'000'000},
  };
  for (const TCase& C : Cases) {
    std::string Doc = C.Opening + std::string(C.Length, C.Filler) + C.Closing;
    TEventLog Log;
    zan::TMarkupStream<TEventLog> Stream(Log);
    for (const char B : Doc) Stream.Feed(std::string_view(&B, 1));
    Stream.Finish();
    EXPECT_EQ(Log.Lines, Whole(Doc)) << C.Opening;
  }
}

// Tags of two million bytes, each '>' and '=' in them a place where the tag might end: a
// stream that read the tag again from its start at each of them would not finish.
TEST(MarkupStream, LongTagsOverMillionsOfPiecesFinish) {
  struct TCase {
    std::string Opening;
    std::string Filler;
    std::string Closing;
  };
  const TCase Cases[] = {
      {"<a", " x=1", ">"},                  // many attributes
      {"<a", " b=\"c>d=e\" f='>' g", "/>"}, // quoted '>' and '=', names without value
      {"<a x=\"", "a>b=", "\">"},           // one long quoted value
      {"<a x=", "1=", " y>"},               // one long unquoted value
      {"<a", " =", ">"},                    // '=' where a name should begin ends the tag
      {"<", "a=", ">"},                     // a long tag name
      {"<!", "a=", ">"},                    // a declaration
      {"<a ", "\t ", "b>"},                 // blanks
  };
  for (const TCase& C : Cases) {
    std::string Doc = C.Opening;
    while (Doc.size() < 2'000'000) Doc += C.Filler;
    Doc += C.Closing;
    Doc += "<p>text</p>";
    TEventLog Log;
    zan::TMarkupStream<TEventLog> Stream(Log);
    for (const char B : Doc) Stream.Feed(std::string_view(&B, 1));
    Stream.Finish();
    EXPECT_EQ(Log.Lines, Whole(Doc)) << C.Opening << C.Filler;
  }
}

TEST(MarkupStream, HoldsOnlyTheOpenBlock) {
  TEventLog Log;
  zan::TMarkupStream<TEventLog> Stream(Log);
  std::size_t MostHeld = 0;
  for (int I = 0; I < 100000; ++I) {
    Stream.Feed("<a href=x>text</a>\r\n");
    MostHeld = std::max(MostHeld, Stream.BytesHeld());
    Log.Lines.clear();
  }
  Stream.Finish();
  EXPECT_LE(MostHeld, 20u);
  EXPECT_EQ(Stream.BytesFed(), 2000000);
}

TEST(MarkupStream, PositionsGoPastTwoGibibytesAndLinesAreTracked) {
  struct TPositions : zan::TScanSink {
    zan::TMarkupStream<TPositions>* Stream = nullptr;
    std::int64_t LastBlock = 0;
    zan::TLineColumn LastAt;
    [[nodiscard]] bool WantsText() const { return false; }
    void OnBlock(std::string_view, zan::TSpan S) {
      LastBlock = S.Pos;
      LastAt = Stream->Locate(S.Pos);
    }
  } Sink;
  zan::TMarkupStream<TPositions> Stream(Sink, {.TrackLines = true});
  Sink.Stream = &Stream;
  // One line per piece: a tag, a long text run, CR LF.
  const std::string Piece = "<a>" + std::string(65536 - 5, 'x') + "\r\n";
  const std::int64_t Pieces = (std::int64_t{1} << 31) / 65536 + 2;
  for (std::int64_t I = 0; I < Pieces; ++I) Stream.Feed(Piece);
  Stream.Finish();
  const std::int64_t LastLine = Pieces;
  EXPECT_EQ(Sink.LastBlock, (LastLine - 1) * 65536 + 4); // the last text run
  EXPECT_GT(Sink.LastBlock, std::int64_t{1} << 31);
  EXPECT_EQ(Sink.LastAt.Line, LastLine);
  EXPECT_EQ(Sink.LastAt.Column, 4);
}

} // namespace
