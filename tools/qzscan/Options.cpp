#include "Options.h"

namespace qzscan {

namespace {

bool ParseFormat(std::string_view Name, TOutputFormat& Format) {
  if (Name == "text")
    Format = TOutputFormat::Text;
  else if (Name == "jsonl")
    Format = TOutputFormat::Jsonl;
  else if (Name == "stats")
    Format = TOutputFormat::Stats;
  else
    return false;
  return true;
}

} // namespace

TParsedOptions ParseOptions(int Argc, const char* const* Argv) {
  TParsedOptions Result;
  TOptions& O = Result.Options;
  bool OptionsEnded = false;
  for (int I = 1; I < Argc; ++I) {
    const std::string_view Arg = Argv[I];
    // "-" alone is standard input, a file like any other.
    if (OptionsEnded || Arg.size() < 2 || Arg[0] != '-') {
      O.Files.emplace_back(Arg);
      continue;
    }
    if (Arg == "--") {
      OptionsEnded = true;
    } else if (Arg == "--help" || Arg == "-h") {
      O.ShowHelp = true;
    } else if (Arg == "--version") {
      O.ShowVersion = true;
    } else if (Arg == "--no-translate") {
      O.Translate = false;
    } else if (Arg == "--no-normalize") {
      O.Normalize = false;
    } else if (Arg == "--abort-on-error") {
      O.AbortOnError = true;
    } else if (Arg.starts_with("--format=")) {
      if (!ParseFormat(Arg.substr(9), O.Format)) {
        Result.UsageError =
            "unknown format '" + std::string(Arg.substr(9)) + "' (text, jsonl or stats)";
        return Result;
      }
    } else if (Arg == "--format") {
      if (I + 1 >= Argc) {
        Result.UsageError = "option '--format' needs a value (text, jsonl or stats)";
        return Result;
      }
      const std::string_view Value = Argv[++I];
      if (!ParseFormat(Value, O.Format)) {
        Result.UsageError = "unknown format '" + std::string(Value) + "' (text, jsonl or stats)";
        return Result;
      }
    } else {
      Result.UsageError = "unknown option '" + std::string(Arg) + "'";
      return Result;
    }
  }
  if (O.Files.empty() && !O.ShowHelp && !O.ShowVersion) Result.UsageError = "no input file";
  return Result;
}

std::string_view UsageText() {
  return "Usage: qzscan [OPTION]... FILE...\n"
         "Scans each HTML FILE with the TZanHtmlParser component and prints the events it\n"
         "fires, in document order. FILE '-' reads standard input. Each file is scanned on\n"
         "its own, with a fresh component.\n"
         "\n"
         "Options:\n"
         "  --format=text     one event a line for people: kind, line:column, token (default)\n"
         "  --format=jsonl    one JSON object a line for programs; strings are the bytes read\n"
         "                    as ISO 8859-1, written in UTF-8\n"
         "  --format=stats    counts per event kind, most frequent tags, errors by number,\n"
         "                    bytes and seconds, per file and in total\n"
         "  --no-translate    leave character references in names, values and texts as written\n"
         "  --no-normalize    keep white space in names, values and texts as written\n"
         "  --abort-on-error  end the scan of a file at its first markup error\n"
         "  --help            show this help and exit\n"
         "  --version         show the version and exit\n"
         "\n"
         "Exit status:\n"
         "  0  no markup error was reported\n"
         "  1  at least one markup error was reported\n"
         "  2  bad usage, an input that could not be read or was too large, or output that\n"
         "     could not be written\n"
         "  130  interrupted\n";
}

std::string VersionText() {
  return std::string("qzscan ") + QZSCAN_VERSION + "\n";
}

} // namespace qzscan
