// core_sink: the core scanner without the component. A sink takes the events it wants as
// views with their spans; nothing is copied and no framework object is made.
//
//   core_sink FILE

#include "core/MarkupScanner.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

struct TTagPrinter : zan::TScanSink {
  // Only tags and errors: blocks and texts are not even prepared.
  [[nodiscard]] bool WantsBlock() const { return false; }
  [[nodiscard]] bool WantsText() const { return false; }

  void OnTag(std::string_view Name, zan::TSpan NameSpan, const zan::TAttributeList& Attributes) {
    std::printf("tag %.*s at %lld", static_cast<int>(Name.size()), Name.data(),
                static_cast<long long>(NameSpan.Pos));
    for (std::size_t I = 0; I < Attributes.Count(); ++I)
      std::printf(" [%s]", Attributes.Item(I).c_str());
    std::printf("\n");
  }
  void OnError(std::int32_t Error, std::int64_t Pos, bool& /*Abort*/) {
    const std::string_view Words = zan::ScanErrorText(Error);
    std::printf("error %d at %lld: %.*s\n", Error, static_cast<long long>(Pos),
                static_cast<int>(Words.size()), Words.data());
  }
};

} // namespace

int main(int Argc, char** Argv) {
  if (Argc != 2) {
    std::fprintf(stderr, "usage: core_sink FILE\n");
    return 2;
  }
  std::ifstream In(Argv[1], std::ios::binary);
  if (!In) {
    std::fprintf(stderr, "core_sink: cannot open '%s'\n", Argv[1]);
    return 2;
  }
  // The core scans the bytes as they are: no lines, no CR LF added.
  const std::string Text{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  TTagPrinter Sink;
  Sink.Options.Normalize = false; // keep the white space of names, values and texts
  zan::ScanMarkup(Text, Sink);
}
