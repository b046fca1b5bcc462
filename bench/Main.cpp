// zan_bench: the scanner, the component and their peers over one corpus of real pages, in one
// run, single-threaded. The corpus folder comes from --corpus=DIR, else $ZAN_BENCH_CORPUS,
// else the cache bench/corpus.sh installs into. Every other argument goes to Google Benchmark.

#include "Corpus.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::string DefaultCorpusFolder() {
  if (const char* Env = std::getenv("ZAN_BENCH_CORPUS"); Env && *Env) return Env;
  std::string Cache;
  if (const char* Xdg = std::getenv("XDG_CACHE_HOME"); Xdg && *Xdg)
    Cache = Xdg;
  else if (const char* Home = std::getenv("HOME"); Home && *Home)
    Cache = std::string(Home) + "/.cache";
  else
    Cache = ".cache";
  return Cache + "/zanhtml-bench/corpus";
}

} // namespace

int main(int Argc, char** Argv) {
  std::string Folder = DefaultCorpusFolder();
  std::vector<char*> Rest;
  for (int I = 0; I < Argc; ++I) {
    if (I > 0 && std::strncmp(Argv[I], "--corpus=", 9) == 0)
      Folder = Argv[I] + 9;
    else
      Rest.push_back(Argv[I]);
  }
  try {
    zanbench::LoadCorpus(Folder);
  } catch (const std::exception& E) {
    std::cerr << "zan_bench: " << E.what() << '\n';
    return 2;
  }
  const zanbench::TCorpus& C = zanbench::Corpus();
  benchmark::AddCustomContext("corpus", C.Folder);
  benchmark::AddCustomContext("corpus_pages", std::to_string(C.Pages.size()));
  benchmark::AddCustomContext("corpus_bytes", std::to_string(C.TotalBytes));
  benchmark::AddCustomContext("compiler", ZAN_BENCH_COMPILER);
  benchmark::AddCustomContext("flags", ZAN_BENCH_FLAGS);

  int RestCount = static_cast<int>(Rest.size());
  benchmark::Initialize(&RestCount, Rest.data());
  if (benchmark::ReportUnrecognizedArguments(RestCount, Rest.data())) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
