// Loads one file into a component's Content, and with --parse scans it once with no handler
// assigned, so that the peak memory (max RSS, /usr/bin/time -v) of holding a document can be
// read off for a given file:
//
//   zan_content_memory FILE [--parse]
//
// Prints the file's size, its line count and what Content's text would take.

#include "parser/ZanHtmlParser.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--parse") != 0)) {
    std::fprintf(stderr, "usage: zan_content_memory FILE [--parse]\n");
    return 2;
  }
  try {
    zan::TZanHtmlParser Parser;
    Parser.Content()->LoadFromFile(argv[1]);
    if (argc == 3) Parser.Parse();
    std::printf("lines %d, text %zu bytes, scanned %d bytes\n", Parser.Content()->Count(),
                Parser.Content()->TextLength(), Parser.SourceLength());
  } catch (const std::exception& E) {
    std::fprintf(stderr, "zan_content_memory: %s\n", E.what());
    return 1;
  }
  return 0;
}
