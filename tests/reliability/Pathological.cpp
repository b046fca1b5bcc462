// Times one hostile document: zan_pathological KIND BYTES builds the document, loads it into
// a component with SetText, parses it with every handler assigned and prints one line:
//   kind bytes load-seconds parse-seconds events peak-rss-kilobytes
// One document per process, so that the peak resident size is that document's. Run by
// fuzz/pathological.sh, which compares two sizes; "list" prints the kinds. The kind "limit"
// is one line of BYTES - 2 bytes, so that the scanned text (with its CR LF) is BYTES long:
// for the checks around the 2 GiB limit (zan_pathological limit 2147483647 must be refused,
// 2147483646 must parse; each needs about 6 GB).

#include "PathologicalDocuments.h"

#include "parser/ZanHtmlParser.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  const auto& Kinds = zanrel::PathologicalKinds();
  if (argc == 2 && std::string(argv[1]) == "list") {
    for (const auto& K : Kinds) std::printf("%-22s %s\n", K.Name, K.What);
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: zan_pathological KIND BYTES | list\n");
    return 2;
  }
  const zanrel::TPathologicalKind Limit = {
      "limit", "one line; the text is exactly the size given", [](std::size_t N) {
        return zanrel::Cat({"<p>", std::string(N < 5 ? 0 : N - 5, 'x')});
      }};
  const zanrel::TPathologicalKind* Kind = argv[1] == std::string("limit") ? &Limit : nullptr;
  for (const auto& K : Kinds)
    if (argv[1] == std::string(K.Name)) Kind = &K;
  if (Kind == nullptr) {
    std::fprintf(stderr, "zan_pathological: unknown kind '%s'\n", argv[1]);
    return 2;
  }
  const std::size_t Bytes = std::strtoull(argv[2], nullptr, 10);

  zan::TZanHtmlParser Parser;
  std::size_t Events = 0, Chars = 0;
  auto Token = [&](zan::TObject*, std::string T) {
    ++Events;
    Chars += T.size();
  };
  Parser.OnBlock = zan::THtmlTokenEvent::From(Token);
  Parser.OnText = zan::THtmlTokenEvent::From(Token);
  Parser.OnComment = zan::THtmlTokenEvent::From(Token);
  Parser.OnScript = zan::THtmlTokenEvent::From(Token);
  Parser.OnDTDTag = zan::THtmlTokenEvent::From(Token);
  Parser.OnTag = zan::THtmlTagEvent::From([&](zan::TObject*, std::string T, zan::TStringList* A) {
    ++Events;
    Chars += T.size() + static_cast<std::size_t>(A->Count());
  });
  Parser.OnError = zan::THtmlErrorEvent::From(
      [&](zan::TObject*, std::int32_t, std::int32_t, bool&) { ++Events; });

  const auto T0 = Clock::now();
  {
    const std::string Document = Kind->Build(Bytes);
    Parser.Content()->SetText(Document);
  }
  const auto T1 = Clock::now();
  try {
    Parser.Parse();
  } catch (const zan::EDocumentTooLarge& E) {
    std::printf("%s %zu refused: %s\n", Kind->Name, Bytes, E.what());
    return 1;
  }
  const auto T2 = Clock::now();

  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  const auto Seconds = [](auto D) { return std::chrono::duration<double>(D).count(); };
  std::printf("%s %zu %.3f %.3f %zu %ld\n", Kind->Name, Bytes, Seconds(T1 - T0), Seconds(T2 - T1),
              Events, Usage.ru_maxrss);
  return Chars == 0 && Events == 0 ? 3 : 0; // keeps the handlers' work from being optimised away
}
