// qzscan reads its inputs in pieces through the core's stream. Its output has to be the
// component's for the same files, byte for byte (checked against a reference run that loads
// each file into a TZanHtmlParser), and the positions it adds have to slice the raw source
// of each event out of the component's text.

#include "QzscanSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace qztest {
namespace {

std::string ReadBytes(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

// qzscan reads 256 KiB at a time; these documents put what the pieces may cut across that
// boundary.
constexpr std::size_t Piece = std::size_t{256} << 10;

std::string RandomDocument(unsigned Seed, std::size_t Size) {
  static const char* const Parts[] = {"<p class=\"a b\" id=x>",
                                      "</p>",
                                      "text &amp; more",
                                      "&uuml;ber &#65;&#x42;",
                                      "\r\n",
                                      "\n",
                                      "\r",
                                      "\r\r\n",
                                      "  \t ",
                                      "<!-- note -- still -->",
                                      "<!DOCTYPE html>",
                                      "<script>if (a<b) x();</script>",
                                      "<SCRIPT>\r\n<!-- old -->\r\n</SCRIPT>",
                                      "a > b",
                                      "<a href='q?x=1&y=2'\r\ntitle=t>",
                                      "<br/>",
                                      "<img src=x alt=\"&lt;\">",
                                      "caf\xc3\xa9 ",
                                      "\xe9\xff",
                                      "<a<b>",
                                      "<!---->",
                                      "<  p >",
                                      "<! x >",
                                      "=",
                                      "<a =b>"};
  std::mt19937 Random(Seed);
  std::string Text;
  while (Text.size() < Size) Text += Parts[Random() % std::size(Parts)];
  return Text;
}

// The documents the stream and the component have to agree on beyond the fixtures.
std::vector<std::string> MadeDocuments() {
  std::vector<std::string> Paths;
  int N = 0;
  const auto Add = [&](const std::string& Bytes) {
    Paths.push_back(WriteScratchFile("made" + std::to_string(++N) + ".html", Bytes));
  };
  Add(RandomDocument(1, 3 * Piece + 1000));
  Add(RandomDocument(2, 5000) + std::string("x\0<p>", 5) + RandomDocument(3, 100));
  // A CR LF, a tag, a comment and a script cut by the end of the first piece.
  for (const std::string& Across :
       {std::string("\r\n"), std::string("<a href=x>"), std::string("<!-- c -->"),
        std::string("<script> s </script>"), std::string("\r")})
    for (std::size_t Before = 1; Before < Across.size() + 1; ++Before)
      Add(std::string(Piece - Before, 'a') + Across + "<b>end");
  Add(std::string(Piece - 1, ' ') + "\r\n\r\n<p");
  Add(std::string("<!-- open ") + std::string(Piece + 10, '-'));
  Add("");
  Add("\r");
  Add("<p>no line end");
  return Paths;
}

std::vector<std::string> FixtureDocuments() {
  std::vector<std::string> Paths;
  for (const auto& Entry : std::filesystem::directory_iterator(QZSCAN_FIXTURES))
    Paths.push_back(Entry.path().string());
  Paths.push_back(QZSCAN_SAMPLE);
  std::sort(Paths.begin(), Paths.end());
  return Paths;
}

// The real pages of the benchmark, when they are installed.
std::vector<std::string> CorpusDocuments() {
  std::vector<std::string> Paths;
  std::string Dir;
  if (const char* Env = std::getenv("ZAN_BENCH_CORPUS"))
    Dir = Env;
  else if (const char* Home = std::getenv("HOME"))
    Dir = std::string(Home) + "/.cache/zanhtml-bench/corpus";
  std::error_code Error;
  if (Dir.empty() || !std::filesystem::is_directory(Dir, Error)) return Paths;
  for (const auto& Entry : std::filesystem::directory_iterator(Dir, Error))
    if (Entry.path().extension() == ".html") Paths.push_back(Entry.path().string());
  std::sort(Paths.begin(), Paths.end());
  return Paths;
}

// What the component does not tell is left out of qzscan's jsonl: "end" but of blocks and
// errors, and the positions of tags, comments, script bodies and declarations.
std::string ComparableJsonl(const std::string& Output) {
  std::string Out;
  std::istringstream Lines(Output);
  std::string Line;
  while (std::getline(Lines, Line)) {
    // Strings escape every '"', so the last ',"pos":' is the key's.
    const std::size_t At = Line.rfind(",\"pos\":");
    if (At == std::string::npos) {
      Out += Line + "\n";
      continue;
    }
    long long Pos = 0, End = 0, Row = 0, Col = 0;
    if (std::sscanf(Line.c_str() + At, ",\"pos\":%lld,\"end\":%lld,\"line\":%lld,\"col\":%lld}",
                    &Pos, &End, &Row, &Col) != 4) {
      Out += "unreadable: " + Line + "\n";
      continue;
    }
    const std::string_view Head = std::string_view(Line).substr(0, At);
    // The event's name comes before its first string.
    const std::string_view Event = Head.substr(0, Head.find("\",\"", Head.find("\"event\":")));
    Out += Head;
    const auto Number = [&Out](const char* Key, long long Value) {
      Out += Key;
      Out += std::to_string(Value);
    };
    const bool Block = Event.ends_with("OnBlock\"") || Event.ends_with("OnError\"");
    if (Block || Event.ends_with("OnText\"")) {
      Number(" pos ", Pos);
      if (Block) Number(" end ", End);
      Number(" at ", Row);
      Number(":", Col);
    }
    Out += '\n';
  }
  return Out;
}

// Seconds differ from run to run.
std::string WithoutSeconds(const std::string& Output) {
  std::string Out;
  std::istringstream Lines(Output);
  std::string Line;
  while (std::getline(Lines, Line))
    if (Line.rfind("  seconds ", 0) != 0) Out += Line + "\n";
  return Out;
}

struct TFormatCase {
  std::vector<std::string> Options;
  std::string (*Comparable)(const std::string&);
};

const std::vector<TFormatCase> EveryFormat = {
    {{"--format=jsonl"}, ComparableJsonl},
    {{"--format=jsonl", "--no-translate", "--no-normalize"}, ComparableJsonl},
    {{"--format=text"}, nullptr},
    {{"--format=stats"}, WithoutSeconds},
};

void ExpectSameOutput(const std::vector<std::string>& Paths, const std::string& What,
                      const std::vector<TFormatCase>& Cases = EveryFormat) {
  // In batches: the outputs of the real pages are large.
  constexpr std::size_t Batch = 40;
  for (const TFormatCase& C : Cases) {
    for (std::size_t From = 0; From < Paths.size(); From += Batch) {
      std::vector<std::string> Args = C.Options;
      Args.insert(Args.end(), Paths.begin() + static_cast<std::ptrdiff_t>(From),
                  Paths.begin() +
                      static_cast<std::ptrdiff_t>(std::min(Paths.size(), From + Batch)));
      const TRunResult Ours = Qzscan(Args);
      const TRunResult Theirs = RunBuilt(QZSCAN_REFERENCE, Args);
      ASSERT_EQ(Theirs.Status, 0) << Theirs.Err;
      ASSERT_LE(Ours.Status, 1) << Ours.Err;
      const std::string A = C.Comparable ? C.Comparable(Ours.Out) : Ours.Out;
      const std::string B = C.Comparable ? C.Comparable(Theirs.Out) : Theirs.Out;
      if (A == B) continue;
      // The first line that differs says more than two large strings.
      std::istringstream SA(A), SB(B);
      std::string LA, LB;
      int Line = 0;
      while (std::getline(SA, LA) && std::getline(SB, LB) && LA == LB) ++Line;
      ADD_FAILURE() << What << " " << testing::PrintToString(C.Options) << " from file " << From
                    << ", line " << Line + 1 << ":\n  stream:    " << LA.substr(0, 300)
                    << "\n  component: " << LB.substr(0, 300);
      return;
    }
  }
}

TEST(QzscanStream, GivesTheComponentsOutputForFixturesAndMadeDocuments) {
  std::vector<std::string> Paths = FixtureDocuments();
  const std::vector<std::string> Made = MadeDocuments();
  Paths.insert(Paths.end(), Made.begin(), Made.end());
  ExpectSameOutput(Paths, "fixtures");
}

TEST(QzscanStream, GivesTheComponentsOutputForTheRealPages) {
  const std::vector<std::string> Paths = CorpusDocuments();
  if (Paths.empty()) GTEST_SKIP() << "the benchmark corpus is not installed (bench/corpus.sh)";
  // The pages are many and large: the default switches.
  ExpectSameOutput(Paths, "corpus", {EveryFormat[0], EveryFormat[2], EveryFormat[3]});
}

// Line and column of rising positions: the text's lines end with LF.
class TLineCounter {
public:
  explicit TLineCounter(const std::string& Text) : FText(Text) {}
  void StepTo(std::int64_t Pos) {
    for (; FPos < Pos; ++FPos) {
      if (FText[static_cast<std::size_t>(FPos - 1)] == '\n') {
        ++Line;
        Column = 1;
      } else {
        ++Column;
      }
    }
  }
  std::int64_t Line = 1, Column = 1;

private:
  const std::string& FText;
  std::int64_t FPos = 1;
};

TEST(QzscanStream, EverySpanSlicesTheRawSourceOutOfTheText) {
  std::vector<std::string> Paths = FixtureDocuments();
  const std::vector<std::string> Made = MadeDocuments();
  Paths.insert(Paths.end(), Made.begin(), Made.begin() + 3);
  for (const std::string& Path : Paths) {
    const std::string Text = ScannedText(ReadBytes(Path));
    // Without post-processing every token is its raw source.
    const TRunResult R = Qzscan({"--format=jsonl", "--no-translate", "--no-normalize", Path});
    ASSERT_LE(R.Status, 1) << R.Err;
    std::int64_t Previous = 1;
    TLineCounter At(Text);
    for (const TEvent& E : ReadEvents(R.Out)) {
      SCOPED_TRACE(Path + ": " + testing::PrintToString(E));
      ASSERT_GE(E.Pos, Previous) << "positions never go back";
      ASSERT_LE(E.Pos, E.End);
      ASSERT_LE(E.End, static_cast<std::int64_t>(Text.size()) + 1);
      const std::string Slice =
          Text.substr(static_cast<std::size_t>(E.Pos - 1), static_cast<std::size_t>(E.End - E.Pos));
      if (E.Event == "OnError")
        EXPECT_EQ(E.End, E.Pos);
      else
        EXPECT_EQ(Slice, E.Value);
      At.StepTo(E.Pos);
      EXPECT_EQ(E.Line, At.Line);
      EXPECT_EQ(E.Col, At.Column);
      Previous = E.Pos;
    }
  }
}

} // namespace
} // namespace qztest
