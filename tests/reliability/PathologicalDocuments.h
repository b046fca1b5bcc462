/*
 * Builds test texts from a table that pairs each kind's name and description with a function
 * taking a size. Callers walk the table, pick an entry by its name and call Build, which joins
 * fixed markup and a long repeated run through Cat and Repeat. Nothing is built until Build is
 * called, so listing the kinds costs no large text.
 */
#pragma once

// Hostile documents of a chosen size, shared by the reliability tests (a few megabytes) and
// the pathological-document timing program (hundreds of megabytes). Each is one text handed
// to Content through SetText, as a program that loads a file does.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace zanrel {

struct TPathologicalKind {
  const char* Name;
  const char* What;
  // Size measures the repeated run, not the whole text: the markup around it comes on top, and
  // "comment-dashes" with Size 4 gives 8 bytes.
  std::string (*Build)(std::size_t Size);
};

// The parts are views, often of temporary strings in the caller's argument list; those live until
// the call returns, and the result owns its own copy.
inline std::string Cat(std::initializer_list<std::string_view> Parts) {
  std::string S;
  for (std::string_view P : Parts) S.append(P);
  return S;
}

// Keeps pieces whole, so the result may pass Size by up to one piece less a byte: "<a<" with Size
// 4 gives 6 bytes. Piece must not be empty, or the loop would never end.
inline std::string Repeat(std::string_view Piece, std::size_t Size) {
  std::string S;
  // Room for that overshoot too, so the appends don't reallocate a text of hundreds of megabytes.
  S.reserve(Size + Piece.size());
  while (S.size() < Size) S.append(Piece);
  return S;
}

inline const std::vector<TPathologicalKind>& PathologicalKinds() {
  // Built at the first call and kept until the program exits, so callers may hold pointers and
  // references to entries.
  static const std::vector<TPathologicalKind> Kinds = {
      {"less-than", "'<' only", [](std::size_t N) { return std::string(N, '<'); }},
      {"ampersand", "'&' only", [](std::size_t N) { return std::string(N, '&'); }},
      {"ampersand-semicolon", "'&' only, one ';' at the end",
       [](std::size_t N) {
         return Cat({std::string(N, '&'), ";"});
       }},
      {"comment-dashes", "'<!--', then '-' only, never closed",
       [](std::size_t N) {
         return Cat({"<!--", std::string(N, '-')});
       }},
      {"comment-dashes-closed", "'<!--', '-' only, '>'",
       [](std::size_t N) {
         return Cat({"<!--", std::string(N, '-'), ">"});
       }},
      {"comment-dash-blank", "'<!--' and '-- ' over and over, never closed",
       [](std::size_t N) {
         return Cat({"<!--", Repeat("-- ", N)});
       }},
      {"quotes", "quotation marks only", [](std::size_t N) { return std::string(N, '"'); }},
      {"tag-quotes", "'<a b=' and quotation marks",
       [](std::size_t N) {
         return Cat({"<a b=", std::string(N, '"'), ">"});
       }},
      {"blanks", "blanks only", [](std::size_t N) { return std::string(N, ' '); }},
      {"tag-blanks", "'<' and blanks only",
       [](std::size_t N) {
         return Cat({"<", std::string(N, ' ')});
       }},
      {"long-value", "one attribute value of the whole size",
       [](std::size_t N) {
         return Cat({"<a b=\"", std::string(N, 'x'), "\">"});
       }},
      {"many-attributes", "one tag with an attribute every 4 bytes",
       [](std::size_t N) {
         return Cat({"<a", Repeat(" x=1", N), ">"});
       }},
      {"script-open", "a script element that never closes",
       [](std::size_t N) {
         return Cat({"<script>", std::string(N, 'x')});
       }},
      {"script-near-end-tags", "a never-closed script full of '</scrip'",
       [](std::size_t N) {
         return Cat({"<script>", Repeat("</scrip", N)});
       }},
      {"nested-tags", "'<div>' over and over", [](std::size_t N) { return Repeat("<div>", N); }},
      {"less-in-tags", "'<a<' over and over (errors 4 and 5)",
       [](std::size_t N) {
         return Cat({Repeat("<a<", N), ">"});
       }},
      {"text-greater", "'a>' over and over (one error 5)",
       [](std::size_t N) { return Repeat("a>", N); }},
      {"references", "'&amp;' over and over", [](std::size_t N) { return Repeat("&amp;", N); }},
      {"line-breaks", "LF only: one empty line per byte",
       [](std::size_t N) { return std::string(N, '\n'); }},
  };
  return Kinds;
}

} // namespace zanrel
