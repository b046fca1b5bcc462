// A file streamed through the line-end adapter gives the component's text and events.

#include "ScanEvents.h"

#include "core/LineEnds.h"
#include "parser/ZanHtmlParser.h"
#include "text/Isa.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zanfuzz::TComponentRecorder;
using zanfuzz::TCoreRecorder;
using zanfuzz::TScanConfig;

std::string ReadFile(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

std::vector<std::string> Files() {
  std::vector<std::string> Docs = {"",
                                   "a",
                                   "a\r",
                                   "a\n",
                                   "a\r\n",
                                   "\r\n",
                                   "\n\r",
                                   "\r\r\n\n",
                                   "a\nb\rc\r\nd",
                                   "<p>\r",
                                   "<p>\n\n<p>",
                                   "x\0y",
                                   "\0",
                                   "a\r\0b",
                                   "<a\n b=\"1\r\n2\">\rt\n",
                                   "<!-- a\r\n -->\n\r\n"};
  Docs[11] = std::string("x\0y", 3);
  Docs[12] = std::string("\0", 1);
  Docs[13] = std::string("a\r\0b", 4);
  // Long documents dense with line breaks, some with a NUL at each offset of a 32-byte step:
  // the adapter copies the bytes between them in steps.
  std::mt19937 Random(11);
  for (int N = 0; N < 64; ++N) {
    std::string Doc(static_cast<std::size_t>(96 + Random() % 300), 'x');
    for (char& C : Doc) C = "ab<>\r\n\r\n"[Random() % (N % 2 == 0 ? 8 : 5)];
    if (N >= 16 && N < 48) Doc[64 + static_cast<std::size_t>(N % 32)] = '\0';
    Docs.push_back(Doc);
  }
  for (const char* Folder : {ZAN_FUZZ_SCAN_CORPUS, ZAN_QZSCAN_FIXTURES})
    for (const auto& Entry : std::filesystem::directory_iterator(Folder))
      Docs.push_back(ReadFile(Entry.path()));
  return Docs;
}

// The adapter's text and the stream's events for Bytes fed in pieces ending at Cuts; the text
// again from the adapter that writes where lines start, with those starts (the one after the
// CR LF of Finish added).
struct TStreamed {
  std::string Text;
  std::string Recorded;
  std::vector<std::int64_t> Starts;
  std::vector<zanfuzz::TEvent> Events;
  std::int64_t NulOffset, BytesRead, TextBytes;
};

TStreamed Streamed(std::string_view Bytes, const std::vector<std::size_t>& Cuts) {
  TStreamed R;
  const TScanConfig Config;
  zan::TLineEndAdapter Adapter, Recording;
  TCoreRecorder Core(Config);
  zan::TLineStream<TCoreRecorder> Stream(Core);
  std::size_t From = 0;
  auto Feed = [&](std::string_view Piece) {
    Adapter.Convert(Piece, R.Text);
    Stream.Feed(Piece);
    std::string Out(zan::TLineEndAdapter::ConvertRoom(Piece.size()), '\0');
    std::vector<std::int64_t> Starts(Piece.size());
    std::int64_t* End = Starts.data();
    const std::int64_t OutPos = static_cast<std::int64_t>(R.Recorded.size()) + 1;
    R.Recorded.append(Out.data(), Recording.Convert(Piece, Out.data(), OutPos, End));
    R.Starts.insert(R.Starts.end(), Starts.data(), End);
  };
  for (const std::size_t Cut : Cuts) {
    Feed(Bytes.substr(From, Cut - From));
    From = Cut;
  }
  Feed(Bytes.substr(From));
  Adapter.Finish(R.Text);
  const std::size_t Before = R.Recorded.size();
  Recording.Finish(R.Recorded);
  if (R.Recorded.size() != Before)
    R.Starts.push_back(static_cast<std::int64_t>(R.Recorded.size()) + 1);
  Stream.Finish();
  R.Events = Core.Events;
  R.NulOffset = Stream.NulOffset();
  R.BytesRead = Stream.BytesRead();
  R.TextBytes = Stream.TextBytes();
  return R;
}

void CheckStreamedFiles() {
  std::mt19937 Random(3);
  for (const std::string& File : Files()) {
    zan::TZanHtmlParser Parser;
    Parser.Content()->SetText(File);
    const TScanConfig Config;
    TComponentRecorder Component(Config);
    Component.Attach(Parser);
    Parser.Parse();
    const std::string Expected(Parser.Source());
    const auto Nul = File.find('\0');
    for (int Round = 0; Round < 14; ++Round) {
      // Round 0: a cut after every byte; 12: none; 13: long pieces, for the widest steps.
      const unsigned Every = Round == 13 ? 200 : static_cast<unsigned>(Round + 1);
      std::vector<std::size_t> Cuts;
      for (std::size_t I = 1; I < File.size() && Round != 12; ++I)
        if (Round == 0 || Random() % Every == 0) Cuts.push_back(I);
      const TStreamed S = Streamed(File, Cuts);
      ASSERT_EQ(S.Text, Expected) << testing::PrintToString(File);
      ASSERT_EQ(S.TextBytes, static_cast<std::int64_t>(Expected.size()));
      ASSERT_EQ(S.Recorded, Expected);
      // Every line break of the text is CR LF: a line starts after each LF.
      std::vector<std::int64_t> Starts;
      for (std::size_t I = 0; I < Expected.size(); ++I)
        if (Expected[I] == '\n') Starts.push_back(static_cast<std::int64_t>(I) + 2);
      ASSERT_EQ(S.Starts, Starts) << testing::PrintToString(File);
      ASSERT_EQ(S.BytesRead, static_cast<std::int64_t>(File.size()));
      ASSERT_EQ(S.NulOffset, Nul == std::string::npos ? -1 : static_cast<std::int64_t>(Nul));
      ASSERT_EQ(S.Events.size(), Component.Events.size()) << testing::PrintToString(File);
      for (std::size_t I = 0; I < S.Events.size(); ++I)
        ASSERT_TRUE(S.Events[I].SameReport(Component.Events[I]))
            << S.Events[I].Describe() << " vs " << Component.Events[I].Describe();
    }
  }
}

TEST(LineStream, GivesTheComponentsTextAndEventsHoweverTheFileIsCut) {
  // Each body of the adapter's kernel that the build and the processor have.
  for (const zan::simd::EIsa Isa : zan::simd::SupportedIsas()) {
    SCOPED_TRACE(zan::simd::IsaName(Isa));
    const zan::simd::TIsaOverride Use(Isa);
    CheckStreamedFiles();
  }
}

} // namespace

namespace {

// Asks the stream it feeds, at each block, the line and column of the block's start.
struct TPlaceSink : zan::TScanSink {
  zan::TLineStream<TPlaceSink>* Stream = nullptr;
  std::vector<std::pair<std::int64_t, zan::TLineColumn>> Places;
  void OnBlock(std::string_view, zan::TSpan At) {
    Places.emplace_back(At.Pos, Stream->Locate(At.Pos));
  }
};

TEST(LineStream, TracksLinesAsTheLocatorFindsThemInTheWholeText) {
  std::mt19937 Random(5);
  zan::TLineTextRoom Room; // shared by the streams, as over the documents of a crawl file
  zan::TLineStarts Lines;
  for (const std::string& File : Files()) {
    std::string Text;
    zan::TLineEndAdapter Adapter;
    Adapter.Convert(File, Text);
    Adapter.Finish(Text);
    for (const unsigned Every : {1u, 7u, 300u}) {
      TPlaceSink Sink;
      zan::TLineStream<TPlaceSink> Stream(Sink, {}, &Room, &Lines);
      Sink.Stream = &Stream;
      std::size_t From = 0;
      for (std::size_t I = 1; I < File.size(); ++I)
        if (Random() % Every == 0) {
          Stream.Feed(std::string_view(File).substr(From, I - From));
          From = I;
        }
      Stream.Feed(std::string_view(File).substr(From));
      Stream.Finish();
      zan::TLineLocator Locator;
      for (const auto& [Pos, At] : Sink.Places) {
        const zan::TLineColumn Expected = Locator.Locate(Pos, Text);
        ASSERT_EQ(At.Line, Expected.Line) << Pos << " " << testing::PrintToString(File);
        ASSERT_EQ(At.Column, Expected.Column) << Pos;
      }
    }
  }
}

} // namespace
