// The string list's text split, over arbitrary bytes.
//
// Checked on every input:
// - SetText splits at CR LF, LF and lone CR exactly as a plain reference split does, with
//   each line split kernel the processor has, and LoadFromStream gives the same lines;
// - no line holds CR or LF; Count and TextLength match the lines;
// - Text is the lines, each followed by CR LF, so it equals the input with every line break
//   written as CR LF and one CR LF added after a last line without one;
// - SetText(Text()) gives the same lines again (Text is a fixed point);
// - the component's cached text is Text cut before the first NUL.

#include "FuzzCheck.h"

#include "framework/Strings.h"
#include "parser/ZanHtmlParser.h"
#include "text/Isa.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> ReferenceSplit(std::string_view T) {
  std::vector<std::string> Lines;
  std::string Line;
  bool Open = false; // characters since the last break
  for (std::size_t I = 0; I < T.size(); ++I) {
    if (T[I] == '\r' || T[I] == '\n') {
      Lines.push_back(Line);
      Line.clear();
      Open = false;
      if (T[I] == '\r' && I + 1 < T.size() && T[I + 1] == '\n') ++I;
    } else {
      Line.push_back(T[I]);
      Open = true;
    }
  }
  if (Open) Lines.push_back(Line);
  return Lines;
}

std::vector<std::string> LinesOf(const zan::TStrings& L) {
  std::vector<std::string> Lines;
  for (int I = 0; I < L.Count(); ++I) Lines.emplace_back(L.Get(I));
  return Lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view In(reinterpret_cast<const char*>(Data), Size);
  const std::vector<std::string> Expected = ReferenceSplit(In);

  std::vector<std::string> Split;
  zan::SplitTextLines(In, [&](std::string_view Line) { Split.emplace_back(Line); });
  FUZZ_CHECK(Split == Expected, "SplitTextLines differs from the reference split");

  zan::TStringList List;
  int Changes = 0;
  List.OnChange = zan::TNotifyEvent::From([&](zan::TObject*) { ++Changes; });
  List.SetText(In);
  FUZZ_CHECK(LinesOf(List) == Expected, "SetText differs from the reference split");
  FUZZ_CHECK(Changes <= 1, "SetText notified more than once");

  std::string Joined;
  for (const std::string& Line : Expected) {
    FUZZ_CHECK(Line.find_first_of("\r\n") == std::string::npos, "a line holds a line break");
    Joined += Line + "\r\n";
  }
  const std::string Text = List.Text();
  FUZZ_CHECK(Text == Joined, "Text is not the lines each followed by CR LF");
  FUZZ_CHECK(List.TextLength() == Text.size(), "TextLength differs from Text");

  for (const zan::simd::EIsa Kernel : zan::simd::SupportedIsas()) {
    const zan::simd::TIsaOverride Use(Kernel);
    zan::TStringList ByKernel;
    ByKernel.SetText(In);
    FUZZ_CHECK(LinesOf(ByKernel) == Expected && ByKernel.Text() == Text,
               "the " + std::string(zan::simd::IsaName(Kernel)) +
                   " split kernel differs from the reference split");
  }

  zan::TStringList Again;
  Again.SetText(Text);
  FUZZ_CHECK(LinesOf(Again) == Expected, "SetText(Text()) changed the lines");
  FUZZ_CHECK(Again.Text() == Text, "Text is not a fixed point");

  std::istringstream Stream{std::string(In)};
  zan::TStringList Loaded;
  Loaded.LoadFromStream(Stream);
  FUZZ_CHECK(LinesOf(Loaded) == Expected, "LoadFromStream differs from SetText");

  zan::TZanHtmlParser Parser;
  Parser.Content()->SetText(In);
  Parser.Parse();
  FUZZ_CHECK(Parser.Source() == std::string_view(Text).substr(0, Text.find('\0')),
             "the cached text is not Text cut at the first NUL");
  return 0;
}
