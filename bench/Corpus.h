#pragma once

// The pages every benchmark scans, read into memory once before anything is timed, and the
// loop that times one pass over all of them.

#include <benchmark/benchmark.h>

// Under callgrind (bench/profile.sh) only the timed passes are counted; elsewhere the
// requests cost a few instructions per pass.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define ZAN_BENCH_TOGGLE_COLLECT() CALLGRIND_TOGGLE_COLLECT
#else
#define ZAN_BENCH_TOGGLE_COLLECT()
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zanbench {

struct TCorpus {
  std::string Folder;
  std::vector<std::string> Names; // file names, sorted
  std::vector<std::string> Pages; // their bytes, same order
  std::size_t TotalBytes = 0;
};

// Reads every *.html file of Folder; throws std::runtime_error naming the folder when it
// cannot be read or holds no page.
void LoadCorpus(const std::string& Folder);
[[nodiscard]] const TCorpus& Corpus();

// Times one pass over the whole corpus per iteration. ScanPage(page) returns what it touched
// (a sum of lengths), which is kept alive so that the compiler cannot drop the work, and
// shown as the counter "touched" so that two runs can be seen to have done the same work.
// Throughput counts the corpus bytes as read from disk, the same figure for every entry.
template <class TScanPage> void TimeCorpus(benchmark::State& State, TScanPage&& ScanPage) {
  const TCorpus& C = Corpus();
  std::uint64_t Touched = 0;
  for (auto _ : State) {
    ZAN_BENCH_TOGGLE_COLLECT();
    Touched = 0;
    for (const std::string& Page : C.Pages) Touched += ScanPage(Page);
    benchmark::DoNotOptimize(Touched);
    benchmark::ClobberMemory();
    ZAN_BENCH_TOGGLE_COLLECT();
  }
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations()) *
                          static_cast<std::int64_t>(C.TotalBytes));
  // Inverted rate of pages: time per page, printed as e.g. "205.2us".
  State.counters["per_page"] = benchmark::Counter(static_cast<double>(C.Pages.size()),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
  State.counters["touched"] = static_cast<double>(Touched);
}

// The fastest of the repetitions: on a shared machine the other statistics mostly measure
// the neighbours.
inline double Fastest(const std::vector<double>& Values) {
  return Values.empty() ? 0.0 : *std::min_element(Values.begin(), Values.end());
}

} // namespace zanbench

// Registers one pass over the corpus as a benchmark entry: wall time in milliseconds, with the
// statistic "min" besides the usual ones.
#define ZAN_BENCH_ENTRY(Function, EntryName)                                                       \
  BENCHMARK(Function)                                                                              \
      ->Name(EntryName)                                                                            \
      ->Unit(benchmark::kMillisecond)                                                              \
      ->UseRealTime()                                                                              \
      ->ComputeStatistics("min", zanbench::Fastest)
