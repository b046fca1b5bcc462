// htmlcxx's SAX parser, with its attribute parsing called on every tag; the callbacks add up
// the lengths of what they get.

#include "Corpus.h"

#include <htmlcxx/html/ParserSax.h>

#include <cstdint>
#include <string>

namespace {

class TTouchingSax : public htmlcxx::HTML::ParserSax {
public:
  std::uint64_t Sum = 0;

protected:
  void foundTag(htmlcxx::HTML::Node Node, bool IsEnd) override {
    if (!IsEnd) Node.parseAttributes();
    Sum += Node.tagName().size() + Node.text().size();
    for (const auto& [Name, Value] : Node.attributes()) Sum += Name.size() + Value.size();
  }
  void foundText(htmlcxx::HTML::Node Node) override { Sum += Node.text().size(); }
  void foundComment(htmlcxx::HTML::Node Node) override { Sum += Node.text().size(); }
};

std::uint64_t ParsePage(const std::string& Page) {
  TTouchingSax Sax;
  Sax.parse(Page);
  return Sax.Sum;
}

void BM_HtmlcxxSax(benchmark::State& State) {
  zanbench::TimeCorpus(State, ParsePage);
}

} // namespace

ZAN_BENCH_ENTRY(BM_HtmlcxxSax, "peer/htmlcxx_sax");
