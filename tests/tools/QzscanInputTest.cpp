// How inputs become the scanned text (the string list's line splitting, done by the stream's
// line-end adapter), and the inputs that cannot be scanned: missing files, directories, FIFOs,
// standard input, files beyond the component's limit, NUL bytes, and the ways a run is cut
// short.

#include "QzscanSupport.h"

#include <csignal>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qztest {
namespace {

struct TSplitCase {
  const char* Name;
  std::string Bytes;
  std::vector<TEvent> Expected;
};

// With --no-normalize the text keeps the line breaks of the scanned text, where each line
// of Content is followed by CR LF.
TEST(QzscanInput, LinesAreSplitAsTheStringListSplitsThem) {
  const TSplitCase Cases[] = {
      {"empty file: no line, no event", "", {}},
      {"CR CR LF: the lines a, empty, b",
       "a\r\r\nb",
       {Ev("OnBlock", "a\r\n\r\nb"), Ev("OnText", "a\r\n\r\nb")}},
      {"lone CR ends a line", "a\rb", {Ev("OnBlock", "a\r\nb"), Ev("OnText", "a\r\nb")}},
      {"LF ends a line, nothing after the last",
       "a\nb\n",
       {Ev("OnBlock", "a\r\nb"), Ev("OnText", "a\r\nb")}},
      {"NUL cuts the scanned text",
       std::string("ab\0cd<p>", 8),
       {Ev("OnBlock", "ab"), Ev("OnText", "ab")}},
      // The error position is the length of the scanned text + 1: it counts the lines.
      {"no terminator: one line", "<p", {Err(1, 5)}},
      {"one terminator: still one line", "<p\n", {Err(1, 5)}},
      {"two terminators: two lines", "<p\n\n", {Err(1, 7)}},
      {"CR LF then a lone CR: two lines", "<p\r\n\r", {Err(1, 7)}},
  };
  int N = 0;
  for (const TSplitCase& C : Cases) {
    const std::string Path = WriteScratchFile("split" + std::to_string(++N) + ".html", C.Bytes);
    const TRunResult R = Qzscan({"--format=jsonl", "--no-normalize", Path});
    const std::vector<TEvent> Events = ReadEvents(R.Out);
    EXPECT_EQ(Events, C.Expected) << C.Name;
    for (std::size_t I = 0; I < Events.size() && I < C.Expected.size(); ++I) {
      if (C.Expected[I].Event == "OnError") {
        EXPECT_EQ(Events[I].Pos, C.Expected[I].Pos) << C.Name;
      }
    }
  }
}

TEST(QzscanInput, StandardInputIsReadForDash) {
  const std::string In = WriteScratchFile("stdin.html", "a\r\r\nb");
  TRunOptions Options;
  Options.StdinPath = In;
  const TRunResult R = Qzscan({"--format=jsonl", "-"}, Options);
  EXPECT_EQ(R.Status, 0);
  // Normalize collapses the line breaks of the text (not of the raw block) to one blank.
  EXPECT_EQ(ReadEvents(R.Out),
            (std::vector<TEvent>{Ev("OnBlock", "a\r\n\r\nb"), Ev("OnText", "a b")}));
  EXPECT_EQ(ReadEvents(R.Out)[0].Pos, 1);
}

TEST(QzscanInput, UnreadableFileAmongReadableOnes) {
  const std::string Missing = ScratchDir() + "/no-such-file.html";
  const std::string Good = Fixture("clean.html");
  const TRunResult R = Qzscan({"--format=jsonl", Good, Missing, ScratchDir(), Good});
  EXPECT_EQ(R.Status, 2);
  EXPECT_NE(R.Err.find("qzscan: cannot read '" + Missing + "': No such file or directory"),
            std::string::npos)
      << R.Err;
  EXPECT_NE(R.Err.find("qzscan: cannot read '" + ScratchDir() + "': Is a directory"),
            std::string::npos)
      << R.Err;
  // Both readable files were scanned, in full.
  const std::vector<TEvent> Events = ReadEvents(R.Out);
  const std::vector<TEvent> One = ReadEvents(Qzscan({"--format=jsonl", Good}).Out);
  ASSERT_EQ(Events.size(), 2 * One.size());
  for (const TEvent& E : Events) EXPECT_EQ(E.File, Good);
}

TEST(QzscanInput, FifoIsReadToItsEnd) {
  const std::string Fifo = ScratchDir() + "/input.fifo";
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  // The writer waits for the program to open the FIFO, but never forever.
  std::thread Writer([&] {
    for (int I = 0; I < 2000; ++I) {
      const int Fd = ::open(Fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (Fd >= 0) {
        const char Page[] = "<p>x</p>";
        EXPECT_EQ(::write(Fd, Page, sizeof Page - 1), static_cast<ssize_t>(sizeof Page - 1));
        ::close(Fd);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the program never opened the FIFO";
  });
  const TRunResult R = Qzscan({"--format=jsonl", Fifo});
  Writer.join();
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(ReadEvents(R.Out),
            (std::vector<TEvent>{Ev("OnBlock", "<p>"), Ev("OnTag", "p"), Ev("OnBlock", "x"),
                                 Ev("OnText", "x"), Ev("OnBlock", "</p>"), Ev("OnTag", "/p")}));
}

TEST(QzscanInput, FileBeyondTheComponentsLimitIsScanned) {
  // A sparse file of 2,147,483,658 bytes: markup, then zero bytes. The stream has no limit of
  // its own; the first NUL ends the text, and nothing after it is read.
  const std::string Path = ScratchDir() + "/huge.html";
  const int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(Fd, 0);
  ASSERT_EQ(::write(Fd, "<p>x", 4), 4);
  ASSERT_EQ(::ftruncate(Fd, 2147483658LL), 0);
  ::close(Fd);
  const TRunResult R = Qzscan({"--format=stats", "--events=tag", Path});
  ::unlink(Path.c_str());
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(R.Err, "qzscan: " + Path + ": NUL byte at offset 4: the rest is not scanned\n");
  EXPECT_NE(R.Out.find("  bytes     2147483658\n  scanned   4 bytes, up to a NUL byte\n"),
            std::string::npos)
      << R.Out;
  EXPECT_NE(R.Out.find("OnTag 1"), std::string::npos) << R.Out;
}

TEST(QzscanInput, NulByteIsReportedOncePerFile) {
  const std::string A = WriteScratchFile("nul_a.html", std::string("<p>ab\0cd\0<b>", 12));
  const std::string B = WriteScratchFile("nul_b.html", "<p>clean");
  const std::string C = WriteScratchFile("nul_c.html", std::string("\0<p>", 4));
  const TRunResult R = Qzscan({"--format=jsonl", A, B, C});
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(R.Err, "qzscan: " + A + ": NUL byte at offset 5: the rest is not scanned\n" +
                       "qzscan: " + C + ": NUL byte at offset 0: the rest is not scanned\n");
  std::vector<std::string> Tags;
  for (const TEvent& E : ReadEvents(R.Out))
    if (E.Event == "OnTag") Tags.push_back(E.File + " " + E.Value);
  EXPECT_EQ(Tags, (std::vector<std::string>{A + " p", B + " p"}));
  // Standard input as well, named "-"; stats count the bytes apart.
  TRunOptions In;
  In.StdinPath = A;
  const TRunResult S = Qzscan({"--format=stats", "-"}, In);
  EXPECT_EQ(S.Err, "qzscan: -: NUL byte at offset 5: the rest is not scanned\n");
  EXPECT_NE(S.Out.find("  bytes     12\n  scanned   5 bytes, up to a NUL byte\n"),
            std::string::npos)
      << S.Out;
}

TEST(QzscanInput, ClosedOutputPipeStopsQuietlyWithFailure) {
  TRunOptions Options;
  Options.StdoutClosedPipe = true;
  const TRunResult R = Qzscan({"--format=jsonl", Fixture("clean.html")}, Options);
  EXPECT_NE(R.Status, 0);
  EXPECT_LT(R.Status, 128) << "ended by a signal";
  EXPECT_EQ(R.Err, "");
}

// True once the process has a handler for SIGINT and sleeps (in its read of the FIFO).
bool WaitsWithInterruptHandler(int Pid) {
  std::ifstream Status("/proc/" + std::to_string(Pid) + "/status");
  std::string Line, State;
  bool Caught = false;
  while (std::getline(Status, Line)) {
    if (Line.rfind("State:", 0) == 0) State = Line;
    if (Line.rfind("SigCgt:", 0) == 0)
      Caught = (std::stoull(Line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
  }
  return Caught && State.find("S (sleeping)") != std::string::npos;
}

TEST(QzscanInput, InterruptEndsTheRunWithStatus130) {
  const std::string Fifo = ScratchDir() + "/never.fifo";
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  // Held open for writing and never written: the program blocks reading it.
  const int Hold = ::open(Fifo.c_str(), O_RDWR);
  ASSERT_GE(Hold, 0);
  TRunOptions Options;
  Options.StdinPath = Fifo;
  const TRunning Running = StartProgram(Program(), {"--format=jsonl", "-"}, Options);
  for (int I = 0; I < 2000 && !WaitsWithInterruptHandler(Running.Pid); ++I)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ::kill(Running.Pid, SIGINT);
  const TRunResult R = WaitProgram(Running, 20);
  ::close(Hold);
  EXPECT_EQ(R.Status, 130) << R.Err;
}

} // namespace
} // namespace qztest
