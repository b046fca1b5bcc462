// The C API (zanhtml.h) over the corpus, with C callbacks that touch every event as the core
// scan's sink does: what the API's function pointers and its event structs cost beside
// ScanMarkup with a sink (zan/core_scan).

#include "CApiTouch.h"
#include "Corpus.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

std::uint64_t Sum(const zan_bench_touch& Touch) {
  return Touch.sum + static_cast<std::uint64_t>(Touch.last_pos != 0);
}

std::uint64_t ScanPage(const std::string& Page, unsigned Flags) {
  zan_bench_touch Touch{0, 0};
  if (zanhtml_scan(Page.data(), Page.size(), Flags, &zan_bench_touching, &Touch) != ZANHTML_OK)
    throw std::runtime_error("zanhtml_scan failed");
  return Sum(Touch);
}

// Fed in pieces of 64 KiB, as zan/stream_scan_64k feeds the core's stream.
std::uint64_t StreamPage(const std::string& Page) {
  constexpr std::size_t PieceSize = 64 * 1024;
  zan_bench_touch Touch{0, 0};
  zanhtml_stream* Stream = nullptr;
  if (zanhtml_stream_new(&Stream, ZANHTML_TRANSLATE | ZANHTML_NORMALIZE, &zan_bench_touching,
                         &Touch) != ZANHTML_OK)
    throw std::runtime_error("zanhtml_stream_new failed");
  const std::string_view Text(Page);
  for (std::size_t From = 0; From < Text.size(); From += PieceSize) {
    const std::string_view Piece = Text.substr(From, PieceSize);
    zanhtml_feed(Stream, Piece.data(), Piece.size());
  }
  zanhtml_finish(Stream);
  zanhtml_free(Stream);
  return Sum(Touch);
}

void BM_CApiScan(benchmark::State& State) {
  zanbench::TimeCorpus(State, [](const std::string& P) {
    return ScanPage(P, ZANHTML_TRANSLATE | ZANHTML_NORMALIZE);
  });
}
void BM_CApiScanLines(benchmark::State& State) {
  zanbench::TimeCorpus(State, [](const std::string& P) { return ScanPage(P, ZANHTML_DEFAULTS); });
}
void BM_CApiStream(benchmark::State& State) {
  zanbench::TimeCorpus(State, StreamPage);
}

} // namespace

ZAN_BENCH_ENTRY(BM_CApiScan, "capi/scan");
ZAN_BENCH_ENTRY(BM_CApiScanLines, "capi/scan_lines");
ZAN_BENCH_ENTRY(BM_CApiStream, "capi/stream_64k");
