#pragma once

// The command line of qzscan: what to print, how to configure the component, which files.

#include <string>
#include <string_view>
#include <vector>

namespace qzscan {

enum class TOutputFormat { Text, Jsonl, Stats };

struct TOptions {
  TOutputFormat Format = TOutputFormat::Text;
  bool Translate = true;
  bool Normalize = true;
  bool AbortOnError = false;
  bool ShowHelp = false;
  bool ShowVersion = false;
  // "-" stands for standard input.
  std::vector<std::string> Files;
};

// The outcome of reading the arguments: options, or the reason they are not usable.
struct TParsedOptions {
  TOptions Options;
  std::string UsageError; // empty when the arguments are usable
};

[[nodiscard]] TParsedOptions ParseOptions(int Argc, const char* const* Argv);

[[nodiscard]] std::string_view UsageText();
[[nodiscard]] std::string VersionText();

} // namespace qzscan
