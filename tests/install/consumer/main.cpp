// Parses a small document with the installed library and checks that the tags arrive.
#include "parser/ZanHtmlParser.h"

#include <cstdio>
#include <string>
#include <vector>

int main() {
  zan::TZanHtmlParser Parser;
  Parser.Content()->Add("<p class=x>Hello</p>");

  std::vector<std::string> Tags;
  Parser.OnTag = zan::THtmlTagEvent::From(
      [&](zan::TObject*, std::string Tag, zan::TStringList*) { Tags.push_back(std::move(Tag)); });
  Parser.Parse();

  if (Tags.size() != 2 || Tags[0] != "p" || Tags[1] != "/p") {
    std::fprintf(stderr, "consumer: expected the tags p and /p, got %zu tags\n", Tags.size());
    return 1;
  }
  std::puts("consumer: ok");
  return 0;
}
