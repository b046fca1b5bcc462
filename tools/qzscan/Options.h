#pragma once

// The command line of qzscan: what to print, how to read the bytes, how to configure the
// component, which inputs and how many at once.

#include "EventFormat.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qzscan {

enum class TOutputFormat { Text, Jsonl, Stats, Html };

// How the bytes of the document become characters in the output.
enum class TStringReading {
  Utf8,  // valid UTF-8 sequences as their characters, every other byte marked
  Latin1 // each byte b as the character U+00bb: lossless
};

// A set of event kinds, one bit per TEventKind.
using TEventSet = std::uint8_t;
inline constexpr TEventSet AllEvents = (1u << EventKindCount) - 1;
[[nodiscard]] constexpr bool Has(TEventSet Set, TEventKind Kind) noexcept {
  return (Set >> Kind) & 1u;
}

struct TOptions {
  TOutputFormat Format = TOutputFormat::Text;
  TStringReading Strings = TStringReading::Utf8; // the default depends on the format
  bool Translate = true;
  bool Normalize = true;
  bool AbortOnError = false;
  bool Quiet = false;
  bool Recursive = false;
  bool NullSeparated = false; // the file lists hold paths ended by NUL, not by a line end
  unsigned Jobs = 0;          // 0: one per processor this process may run on
  TEventSet Events = AllEvents;
  bool ShowHelp = false;
  bool ShowVersion = false;
  // The inputs in the order given: paths ("-" is standard input) and file lists.
  struct TSource {
    std::string Path;
    bool IsList = false; // Path names a file list (--files-from)
  };
  std::vector<TSource> Sources;
};

// The outcome of reading the arguments: options, or the reason they are not usable.
struct TParsedOptions {
  TOptions Options;
  std::string UsageError; // empty when the arguments are usable
};

[[nodiscard]] TParsedOptions ParseOptions(int Argc, const char* const* Argv);

[[nodiscard]] std::string UsageText();
[[nodiscard]] std::string VersionText();

} // namespace qzscan
