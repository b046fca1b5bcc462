// gumbo: a full HTML5 parse into its tree, then a walk over every node that adds up the
// lengths of tag names, attributes and texts; the tree is freed inside the timing.

#include "Corpus.h"

#include <gumbo.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::uint64_t WalkTree(const GumboNode* Root) {
  std::uint64_t Sum = 0;
  std::vector<const GumboNode*> Stack{Root};
  while (!Stack.empty()) {
    const GumboNode* N = Stack.back();
    Stack.pop_back();
    const GumboVector* Children = nullptr;
    switch (N->type) {
    case GUMBO_NODE_DOCUMENT: Children = &N->v.document.children; break;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      const GumboElement& E = N->v.element;
      Sum += E.original_tag.length;
      for (unsigned I = 0; I < E.attributes.length; ++I) {
        const auto* A = static_cast<const GumboAttribute*>(E.attributes.data[I]);
        Sum += std::strlen(A->name) + std::strlen(A->value);
      }
      Children = &E.children;
      break;
    }
    default: Sum += std::strlen(N->v.text.text); break; // text, CDATA, comment, white space
    }
    if (Children)
      for (unsigned I = Children->length; I > 0; --I)
        Stack.push_back(static_cast<const GumboNode*>(Children->data[I - 1]));
  }
  return Sum;
}

std::uint64_t ParsePage(const std::string& Page) {
  GumboOutput* Out = gumbo_parse_with_options(&kGumboDefaultOptions, Page.data(), Page.size());
  const std::uint64_t Sum = WalkTree(Out->document);
  gumbo_destroy_output(&kGumboDefaultOptions, Out);
  return Sum;
}

void BM_Gumbo(benchmark::State& State) {
  zanbench::TimeCorpus(State, ParsePage);
}

} // namespace

ZAN_BENCH_ENTRY(BM_Gumbo, "peer/gumbo_walk");
