/*
 * Fills the parser's string list with a small page, then prints each tag and text the parse
 * reports.
 */
#include "parser/ZanHtmlParser.h"
#include <cstdio>

int main() {
  zan::TZanHtmlParser Parser;
  Parser.Content()->Add("<p class=note>Tom &amp; Jerry</p>");
  Parser.OnTag = zan::THtmlTagEvent::From([](zan::TObject*, std::string Tag, zan::TStringList* A) {
    std::printf("tag  %s", Tag.c_str());
    for (int I = 0; I < A->Count(); ++I) { // items are views into the list
      const std::string_view Item = A->Get(I);
      std::printf(" [%.*s]", static_cast<int>(Item.size()), Item.data());
    }
    std::printf("\n");
  });
  Parser.OnText = zan::THtmlTokenEvent::From(
      [](zan::TObject*, std::string Text) { std::printf("text %s\n", Text.c_str()); });
  // Content and handlers are set by now, because the events fire during this call.
  Parser.Parse();
}
