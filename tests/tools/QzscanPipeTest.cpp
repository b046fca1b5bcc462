// Output through a real pipe to a reader slower than the scan: files scanned at once hold
// their output, in memory and past it in temporary files, and the bytes that reach the reader
// must be those of one file after another, however long the pipe keeps them.

#include "QzscanSupport.h"

#include <string>
#include <vector>

namespace qztest {
namespace {

// Files whose output comes to about 1 to 3 MB each, more than a scanning thread's share of
// the memory for held output: the files ahead of the head spill, and their temporary files
// are written out while the pipe still holds what the files before them sent.
std::vector<std::string> SpillingInputs(const std::string& Stem, int LinesScale) {
  std::vector<std::string> Paths;
  for (int I = 0; I < 20; ++I) {
    const int Lines = (4000 + (I * 7919) % 10000) / LinesScale;
    std::string Page;
    for (int J = 0; J < Lines; ++J)
      Page += "<p class=\"c" + std::to_string(J) + "\">x" + std::to_string(I) + " &amp; y</p>\n";
    Paths.push_back(WriteScratchFile(Stem + std::to_string(I) + ".html", Page));
  }
  return Paths;
}

struct TPipeCase {
  const char* Format;
  int LinesScale; // jsonl writes about three times the bytes of text for the same page
};

TEST(QzscanPipe, SlowReaderGetsTheOutputOfOneFileAtATime) {
  const TPipeCase Cases[] = {{"--format=text", 1}, {"--format=jsonl", 3}};
  for (const TPipeCase& C : Cases) {
    const std::vector<std::string> Inputs =
        SpillingInputs(std::string("pipe_") + (C.LinesScale == 1 ? "t" : "j"), C.LinesScale);
    std::vector<std::string> Args = {C.Format, "-j", "1"};
    Args.insert(Args.end(), Inputs.begin(), Inputs.end());
    const TRunResult One = Qzscan(Args);
    ASSERT_EQ(One.Status, 0) << One.Err;
    ASSERT_GT(One.Out.size(), std::size_t{20} << 20) << "enough output to spill";
    TRunOptions Slow;
    Slow.SlowReaderPauseMicros = 500; // after each 64 KiB
    for (const char* Jobs : {"2", "3", "4"}) {
      Args[2] = Jobs;
      const TRunResult Many = Qzscan(Args, Slow);
      EXPECT_EQ(Many.Status, 0) << C.Format << " -j " << Jobs << ": " << Many.Err;
      ASSERT_EQ(Many.Out.size(), One.Out.size()) << C.Format << " -j " << Jobs;
      // The first byte that differs, rather than two strings of megabytes.
      std::size_t At = 0;
      while (At < One.Out.size() && Many.Out[At] == One.Out[At]) ++At;
      EXPECT_EQ(At, One.Out.size())
          << C.Format << " -j " << Jobs << ": the bytes differ from " << At << " on, "
          << Many.Out.substr(At, 60) << " for " << One.Out.substr(At, 60);
    }
  }
}

} // namespace
} // namespace qztest
