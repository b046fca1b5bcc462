// What the machine can do at best over the corpus: find every '<' with memchr, and add up
// every byte. A scanner that looks at each byte cannot beat the second by much.

#include "Corpus.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

std::uint64_t CountLessThan(const std::string& Page) {
  std::uint64_t Count = 0;
  const char* P = Page.data();
  const char* const End = P + Page.size();
  while (P < End) {
    const void* Hit = std::memchr(P, '<', static_cast<std::size_t>(End - P));
    if (!Hit) break;
    ++Count;
    P = static_cast<const char*>(Hit) + 1;
  }
  return Count;
}

std::uint64_t SumBytes(const std::string& Page) {
  std::uint64_t Sum = 0;
  for (const char C : Page) Sum += static_cast<unsigned char>(C);
  return Sum;
}

void BM_MemchrLessThan(benchmark::State& State) {
  zanbench::TimeCorpus(State, CountLessThan);
}
void BM_ByteSum(benchmark::State& State) {
  zanbench::TimeCorpus(State, SumBytes);
}

} // namespace

ZAN_BENCH_ENTRY(BM_MemchrLessThan, "baseline/memchr_lt");
ZAN_BENCH_ENTRY(BM_ByteSum, "baseline/byte_sum");
