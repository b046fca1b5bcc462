// The framework-free scanner over std::string_view: the fast path and the plain reference
// loop, with a sink that touches every event it gets.

#include "Corpus.h"

#include "core/MarkupScanner.h"
#include "core/ScanSink.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Adds up the length of every string an event carries, and of every attribute's name and value.
struct TTouchingSink : zan::TScanSink {
  std::uint64_t Sum = 0;
  std::int64_t LastPos = 0;

  void OnBlock(std::string_view Raw, zan::TSpan Block) {
    Sum += Raw.size();
    LastPos = Block.Pos;
  }
  void OnTag(std::string_view Name, zan::TSpan, const zan::TAttributeList& Attributes) {
    Sum += Name.size();
    // Name and value as views: what a sink that cares for speed reads.
    for (std::size_t I = 0; I < Attributes.Count(); ++I)
      Sum += Attributes.Name(I).size() + Attributes.Value(I).size();
  }
  void OnText(std::string_view Text, zan::TSpan) { Sum += Text.size(); }
  void OnComment(std::string_view Text, zan::TSpan) { Sum += Text.size(); }
  void OnScript(std::string_view Body, zan::TSpan) { Sum += Body.size(); }
  void OnDTDTag(std::string_view Content, zan::TSpan) { Sum += Content.size(); }
  void OnError(std::int32_t Error, std::int64_t Pos, bool& /*Abort*/) {
    Sum += static_cast<std::uint64_t>(Error) + static_cast<std::uint64_t>(Pos);
  }
};

template <bool Reference> std::uint64_t ScanPage(const std::string& Page, bool Switches) {
  TTouchingSink Sink;
  Sink.Options.Translate = Switches;
  Sink.Options.Normalize = Switches;
  if constexpr (Reference)
    zan::ScanMarkupReference(Page, Sink);
  else
    zan::ScanMarkup(Page, Sink);
  return Sink.Sum + static_cast<std::uint64_t>(Sink.LastPos != 0);
}

void BM_CoreScan(benchmark::State& State) {
  zanbench::TimeCorpus(State, [](const std::string& P) { return ScanPage<false>(P, true); });
}
void BM_CoreScanSwitchesOff(benchmark::State& State) {
  zanbench::TimeCorpus(State, [](const std::string& P) { return ScanPage<false>(P, false); });
}
void BM_ReferenceScan(benchmark::State& State) {
  zanbench::TimeCorpus(State, [](const std::string& P) { return ScanPage<true>(P, true); });
}

} // namespace

ZAN_BENCH_ENTRY(BM_CoreScan, "zan/core_scan");
ZAN_BENCH_ENTRY(BM_CoreScanSwitchesOff, "zan/core_scan_switches_off");
ZAN_BENCH_ENTRY(BM_ReferenceScan, "zan/reference_scan");
