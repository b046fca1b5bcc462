#pragma once

// One line per event, so that two parsers can be compared by their event lists.

#include <cstdint>
#include <string>

namespace zan_test {

inline std::string TokenLine(const char* Kind, const std::string& Token) {
  return std::string(Kind) + ":" + Token;
}

template <class TList> std::string TagLine(const std::string& Name, const TList* Attributes) {
  std::string Line = "Tag:" + Name;
  for (int I = 0; Attributes != nullptr && I < Attributes->Count(); ++I)
    Line.append("|").append(Attributes->Get(I));
  return Line;
}

inline std::string ErrorLine(std::int32_t Error, std::int32_t Pos) {
  return "Error:" + std::to_string(Error) + "@" + std::to_string(Pos);
}

// A small document that meets every event: declaration, tags with attributes, references,
// white space to collapse, a comment, a script and an unterminated tag at the end.
inline const char* const SampleLines[] = {
    "<!DOCTYPE html>",
    "<html><head><title>A &amp; B</title>",
    "<script>if (a<b) x();</script></head>",
    "<body class=\"main page\" id=top><!-- note -->",
    "<p>Hello   &copy;  world&#33;</p></body></html>",
    "<a href=x",
};

} // namespace zan_test
