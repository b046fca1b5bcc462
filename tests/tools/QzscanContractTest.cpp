// The JSONL contract: which events, in which order, with which keys and strings, over a
// document that holds every kind of block and every error.

#include "QzscanSupport.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace qztest {
namespace {

std::string ReadBytes(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

// 1-based position of the first occurrence of Needle in Text, plus Offset.
std::int64_t PosOf(const std::string& Text, const std::string& Needle, std::int64_t Offset = 0) {
  const std::size_t At = Text.find(Needle);
  EXPECT_NE(At, std::string::npos) << Needle;
  return static_cast<std::int64_t>(At) + 1 + Offset;
}

TEST(QzscanContract, EveryBlockKindAndErrorInDocumentOrder) {
  const std::string Path = Fixture("every_block.html");
  const std::string Text = ScannedText(ReadBytes(Path));
  const TRunResult R = Qzscan({"--format=jsonl", Path});
  EXPECT_EQ(R.Status, 1) << "markup errors were reported";
  EXPECT_EQ(R.Err, "");
  const std::vector<TEvent> Events = ReadEvents(R.Out);

  const std::vector<TEvent> Expected = {
      Ev("OnBlock", "<!DOCTYPE html>"),
      Ev("OnDTDTag", "DOCTYPE html"),
      Ev("OnBlock", "<html lang=\"de\">"),
      Ev("OnTag", "html", {"lang=de"}),
      Ev("OnBlock", "<!-- a comment -->"),
      Ev("OnComment", " a comment "),
      Ev("OnBlock", "<p class=intro>"),
      Ev("OnTag", "p", {"class=intro"}),
      // The byte 0xe9 is written as U+00E9 and read back as that byte.
      Ev("OnBlock", "Gr&uuml;&szlig;e &amp;  more caf\xe9"),
      Ev("OnText", "Gr\xfc\xdf"
                   "e & more caf\xe9"),
      Ev("OnBlock", "</p>"),
      Ev("OnTag", "/p"),
      Ev("OnBlock", "<b>"),
      Ev("OnTag", "b"),
      Ev("OnBlock", " "), // a blank run is a block but no text
      Ev("OnBlock", "</b>"),
      Ev("OnTag", "/b"),
      Ev("OnBlock", "<script>"),
      Ev("OnTag", "script"),
      Ev("OnBlock", "if (a<b) go();"),
      Ev("OnScript", "if (a<b) go();"),
      Ev("OnBlock", "</script>"),
      Ev("OnTag", "/script"),
      Ev("OnBlock", "<script>"),
      Ev("OnTag", "script"),
      Ev("OnBlock", "<!-- old -->"),
      Ev("OnScript", " old "),
      Ev("OnBlock", "</script>"),
      Ev("OnTag", "/script"),
      Err(4, PosOf(Text, "<a<b>", 2)),
      Err(5, PosOf(Text, "<a<b>", 4)),
      Ev("OnBlock", "<hr>"),
      Ev("OnTag", "hr"),
      Err(5, PosOf(Text, "x>y", 1)),
      Ev("OnBlock", "<br/>"),
      Ev("OnTag", "br/"),
      Ev("OnBlock", "<script>"),
      Ev("OnTag", "script"),
      Err(6, static_cast<std::int64_t>(Text.size()) + 1),
  };
  ASSERT_EQ(Events, Expected);
  for (std::size_t I = 0; I < Events.size(); ++I) {
    if (Events[I].Event == "OnError") {
      EXPECT_EQ(Events[I].Pos, Expected[I].Pos) << I;
    }
  }
}

TEST(QzscanContract, BlockPositionsSliceTheBlocksOutOfTheScannedText) {
  for (const char* Name : {"every_block.html", "clean.html"}) {
    const std::string Path = Fixture(Name);
    const std::string Text = ScannedText(ReadBytes(Path));
    const std::vector<TEvent> Events = ReadEvents(Qzscan({"--format=jsonl", Path}).Out);
    std::int64_t Previous = 0;
    for (const TEvent& E : Events) {
      if (E.Event != "OnBlock") continue;
      ASSERT_GT(E.Pos, Previous) << Name << ": " << E;
      ASSERT_EQ(Text.substr(static_cast<std::size_t>(E.Pos - 1), E.Value.size()), E.Value)
          << Name << ": " << E;
      Previous = E.Pos;
    }
  }
}

TEST(QzscanContract, ErrorsCarryLineAndColumnOfTheirPosition) {
  const TRunResult R = Qzscan({"--format=jsonl", Fixture("every_block.html")});
  int Errors = 0;
  for (const TJsonValue& Line : ParseJsonLines(R.Out)) {
    if (Line.Find("event")->Text != "OnError") continue;
    ++Errors;
    ASSERT_NE(Line.Find("line"), nullptr);
    ASSERT_NE(Line.Find("col"), nullptr);
    ASSERT_NE(Line.Find("message"), nullptr);
    const std::int64_t Error = Line.Find("error")->Int();
    EXPECT_EQ(Line.Find("message")->Text, Error == 4   ? "'<' inside a tag"
                                          : Error == 5 ? "'>' in text"
                                                       : "script element not closed")
        << Error;
    if (Line.Find("error")->Int() == 4) {
      EXPECT_EQ(Line.Find("line")->Int(), 8); // "<a<b>" is line 8, its second '<' column 3
      EXPECT_EQ(Line.Find("col")->Int(), 3);
    }
  }
  EXPECT_EQ(Errors, 4);
}

// Errors 1 and 2 end the scan, so each has a document of its own.
struct TEndingErrorCase {
  const char* Fixture;
  TEvent Expected;
};

TEST(QzscanContract, ErrorsThatEndTheScan) {
  const TEndingErrorCase Cases[] = {
      {"end_in_tag.html", Err(1, 5)},    // "<p" CR LF: the text ends inside the tag
      {"open_comment.html", Err(2, 12)}, // "<!-- open" CR LF: no closing "--"
  };
  for (const TEndingErrorCase& C : Cases) {
    const TRunResult R = Qzscan({"--format=jsonl", Fixture(C.Fixture)});
    EXPECT_EQ(R.Status, 1) << C.Fixture;
    const std::vector<TEvent> Events = ReadEvents(R.Out);
    ASSERT_EQ(Events, std::vector<TEvent>{C.Expected}) << C.Fixture;
    EXPECT_EQ(Events[0].Pos, C.Expected.Pos) << C.Fixture;
  }
}

TEST(QzscanContract, EveryByteSurvivesTheJsonString) {
  // All 256 byte values but '<', '>' and the line-break bytes, in one text run.
  std::string Bytes;
  for (int B = 1; B < 256; ++B)
    if (B != '<' && B != '>' && B != '\r' && B != '\n') Bytes += static_cast<char>(B);
  Bytes = "x" + Bytes + "x";
  const std::string Path = WriteScratchFile("all_bytes.html", Bytes);
  const TRunResult R = Qzscan({"--format=jsonl", "--no-translate", "--no-normalize", Path});
  EXPECT_EQ(R.Status, 0);
  const std::vector<TEvent> Events = ReadEvents(R.Out);
  ASSERT_GE(Events.size(), 1u);
  EXPECT_EQ(Events[0], Ev("OnBlock", Bytes));
  // Control characters never stand raw in the output: every line is one event.
  EXPECT_EQ(std::count(R.Out.begin(), R.Out.end(), '\n'), static_cast<long>(Events.size()));
}

TEST(QzscanContract, SeveralFilesCarryTheirPath) {
  const std::string A = Fixture("clean.html"), B = Fixture("end_in_tag.html");
  const std::vector<TEvent> Events = ReadEvents(Qzscan({"--format=jsonl", A, B}).Out);
  ASSERT_FALSE(Events.empty());
  for (const TEvent& E : Events) EXPECT_TRUE(E.File == A || E.File == B) << E;
  EXPECT_EQ(Events.front().File, A);
  EXPECT_EQ(Events.back().File, B);
  // One file: no "file" key.
  for (const TEvent& E : ReadEvents(Qzscan({"--format=jsonl", A}).Out)) EXPECT_EQ(E.File, "");
}

TEST(QzscanContract, PathsOfEveryLengthAreWrittenWhole) {
  // Each record begins with the path: short ones, those around the length whose opening is
  // copied in stores of a fixed size, and long ones, some with bytes JSON escapes.
  const std::string Page = ReadBytes(Fixture("every_block.html"));
  std::vector<std::string> Paths;
  for (const std::size_t Length :
       {1, 90, 94, 96, 97, 98, 99, 100, 101, 102, 103, 104, 106, 110, 130, 200, 250}) {
    std::string Name(Length, 'p');
    if (Length % 2 == 0) Name[Length / 2] = '"';
    if (Length % 3 == 0) Name[Length / 3] = '\\';
    Paths.push_back(WriteScratchFile(Name, Page));
  }
  std::vector<std::string> Args = {"--format=jsonl"};
  Args.insert(Args.end(), Paths.begin(), Paths.end());
  const std::vector<TEvent> Events = ReadEvents(Qzscan(Args).Out);
  const std::size_t PerFile = ReadEvents(Qzscan({"--format=jsonl", Paths.front()}).Out).size();
  ASSERT_GT(PerFile, 0u);
  ASSERT_EQ(Events.size(), PerFile * Paths.size());
  for (std::size_t I = 0; I < Events.size(); ++I) EXPECT_EQ(Events[I].File, Paths[I / PerFile]);
}

} // namespace
} // namespace qztest
