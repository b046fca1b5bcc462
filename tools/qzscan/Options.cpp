/*
 * Turns the program's arguments into a TParsedOptions and builds the help and version texts.
 * TParser walks the arguments once: files and lists go into Sources in the order given, long and
 * short spellings of an option meet in Apply, and the first failure is kept as UsageError and ends
 * the walk. ParseOptions then settles what depends on several options together, which has to wait
 * until the last argument is read. A caller must look at UsageError before using the options,
 * since those read before a failure stay set.
 */
#include "Options.h"

#include "ScanErrors.h"

#if QZSCAN_WARC
#include "warc/GzipInflater.h"
#include "warc/HttpBody.h"
#endif

#include <algorithm>
#include <charconv>

namespace qzscan {

namespace {

// Each option once: a second one would silently override or repeat the first.
enum TOptionId : unsigned {
  oiFormat,
  oiStrings,
  oiJobs,
  oiEvents,
  oiFilesFrom,
  oiNull,
  oiRecursive,
  oiQuiet,
  oiNoTranslate,
  oiNoNormalize,
  oiAbortOnError,
  oiHelp,
  oiVersion,
  // Doubles as the size of OptionNames and FSeen and as the mark for an option not found, so it
  // has to stay last.
  oiCount
};

// Indexed by TOptionId: both lists must keep the same order, or one option would act as another.
// The compiler refuses a name too many but not one too few, which would leave an empty name that
// no argument matches.
constexpr std::string_view OptionNames[oiCount] = {
    "--format",         "--strings",   "--jobs",   "--events",       "--files-from",
    "--null",           "--recursive", "--quiet",  "--no-translate", "--no-normalize",
    "--abort-on-error", "--help",      "--version"};

// Folds A to Z alone, whatever the locale; other bytes must be equal as they stand.
bool EqualsIgnoringCase(std::string_view A, std::string_view B) noexcept {
  if (A.size() != B.size()) return false;
  for (std::size_t I = 0; I < A.size(); ++I) {
    char X = A[I], Y = B[I];
    if (X >= 'A' && X <= 'Z') X = static_cast<char>(X - 'A' + 'a');
    if (Y >= 'A' && Y <= 'Z') Y = static_cast<char>(Y - 'A' + 'a');
    if (X != Y) return false;
  }
  return true;
}

// The state of one walk over the arguments. FIndex is shared: Run moves it from argument to
// argument, and Value moves it once more past a value that stands apart from its option.
class TParser {
public:
  TParser(int Argc, const char* const* Argv) : FArgc(Argc), FArgv(Argv) {}

  TParsedOptions Run() {
    bool OptionsEnded = false;
    // Starts at 1, past the program's name. A failure anywhere below sets UsageError, which ends
    // the loop here, so callers need not pass the result of LongOption or ShortOptions up.
    for (FIndex = 1; FIndex < FArgc && FResult.UsageError.empty(); ++FIndex) {
      const std::string_view Arg = FArgv[FIndex];
      // "-" alone is standard input, a file like any other.
      if (OptionsEnded || Arg.size() < 2 || Arg[0] != '-') {
        // An empty argument lands here too, as a source with an empty path.
        FResult.Options.Sources.push_back({std::string(Arg), false});
      } else if (Arg == "--") {
        // The first "--" is dropped; a later one is a path like the rest. After an option that
        // still needs its value, "--" is taken as that value and ends nothing.
        OptionsEnded = true;
      } else if (Arg.starts_with("--")) {
        LongOption(Arg);
      } else {
        ShortOptions(Arg);
      }
    }
    // FResult is emptied by the move, so a parser serves for one Run. FStrings and the two Given
    // flags lie outside it and can still be read afterwards.
    return std::move(FResult);
  }

private:
  // Keeps the first message, and returns false so that a caller can report and give up in one
  // statement.
  bool Fail(std::string Message) {
    if (FResult.UsageError.empty()) FResult.UsageError = std::move(Message);
    return false;
  }

  // Both spellings share one id, so "-j4 --jobs=4" counts as given twice. The message names the
  // long form even when the short one was typed.
  bool Once(TOptionId Id) {
    if (FSeen[Id]) return Fail("option '" + std::string(OptionNames[Id]) + "' given twice");
    FSeen[Id] = true;
    return true;
  }

  // The value of an option that needs one: after '=', or the next argument.
  bool Value(TOptionId Id, std::string_view Inline, bool HasInline, std::string_view& Out,
             const char* What) {
    // HasInline is kept apart from Inline because an empty value is still a value: "--jobs=" is
    // refused as a bad number instead of taking the next argument.
    if (HasInline) {
      Out = Inline;
      return true;
    }
    if (FIndex + 1 >= FArgc)
      return Fail("option '" + std::string(OptionNames[Id]) + "' needs a value (" + What + ")");
    // The next argument is taken whatever it looks like: "--files-from -" reads standard input,
    // while "--format --quiet" fails with '--quiet' as an unknown format. The step of FIndex keeps
    // Run from reading it again as an option or a file.
    Out = FArgv[++FIndex];
    return true;
  }

  void LongOption(std::string_view Arg) {
    // Split at the first '=', so a value may hold more of them: "--files-from=a=b" names the list
    // "a=b". Without one, Eq is npos and Name is the whole argument.
    const std::size_t Eq = Arg.find('=');
    const std::string_view Name = Arg.substr(0, Eq);
    const bool HasInline = Eq != std::string_view::npos;
    const std::string_view Inline = HasInline ? Arg.substr(Eq + 1) : std::string_view();
    TOptionId Id = oiCount;
    // The name must match in full and in case; a shortened "--form" is unknown.
    for (unsigned I = 0; I < oiCount; ++I)
      if (Name == OptionNames[I]) Id = static_cast<TOptionId>(I);
    if (Id == oiCount) {
      Fail("unknown option '" + std::string(Arg) + "'");
      return;
    }
    const bool TakesValue =
        Id == oiFormat || Id == oiStrings || Id == oiJobs || Id == oiEvents || Id == oiFilesFrom;
    // Refuses "--quiet=" as well, where the value is there but empty.
    if (!TakesValue && HasInline) {
      Fail("option '" + std::string(Name) + "' takes no value");
      return;
    }
    Apply(Id, Inline, HasInline);
  }

  // Short options may be grouped ("-rq", "-j4", "-rj 4"); -j takes the rest as its value.
  void ShortOptions(std::string_view Arg) {
    for (std::size_t I = 1; I < Arg.size(); ++I) {
      TOptionId Id = oiCount;
      switch (Arg[I]) {
      case 'h': Id = oiHelp; break;
      case 'j': Id = oiJobs; break;
      case 'q': Id = oiQuiet; break;
      case 'r': Id = oiRecursive; break;
      case '0': Id = oiNull; break;
      default: break;
      }
      // Letters before the unknown one have already been applied, which does no harm, as the error
      // makes the whole result unusable. For "-rx" the message names '-x' and then the group it
      // stood in.
      if (Id == oiCount) {
        Fail("unknown option '-" + std::string(1, Arg[I]) + "'" +
             (Arg.size() > 2 ? " in '" + std::string(Arg) + "'" : std::string()));
        return;
      }
      if (Id == oiJobs) {
        // For "-rj4" the rest is "4"; for "-rj" it is empty and Value goes on to the next
        // argument. "-j=4" fails, since the rest is "=4", which is no number.
        const std::string_view Rest = Arg.substr(I + 1);
        Apply(Id, Rest, !Rest.empty());
        return;
      }
      if (!Apply(Id, {}, false)) return;
    }
  }

  // Carries out one option for both spellings. False means that UsageError is set, which stops a
  // group of short options at the letter that failed.
  bool Apply(TOptionId Id, std::string_view Inline, bool HasInline) {
    // Comes before the value is read, so a repeated option is reported as such even when its value
    // is bad or absent.
    if (!Once(Id)) return false;
    TOptions& O = FResult.Options;
    std::string_view V;
    switch (Id) {
    case oiFormat:
      if (!Value(Id, Inline, HasInline, V, "text, jsonl, stats or html")) return false;
      if (V == "text")
        O.Format = TOutputFormat::Text;
      else if (V == "jsonl")
        O.Format = TOutputFormat::Jsonl;
      else if (V == "stats")
        O.Format = TOutputFormat::Stats;
      else if (V == "html")
        O.Format = TOutputFormat::Html;
      else
        return Fail("unknown format '" + std::string(V) + "' (text, jsonl, stats or html)");
      return true;
    case oiStrings:
      if (!Value(Id, Inline, HasInline, V, "utf8 or latin1")) return false;
      if (V == "utf8")
        FStrings = TStringReading::Utf8;
      else if (V == "latin1")
        FStrings = TStringReading::Latin1;
      else
        return Fail("unknown reading '" + std::string(V) + "' for --strings (utf8 or latin1)");
      // The reading waits in the parser because its default depends on the format, which may come
      // later on the command line; ParseOptions settles it.
      FStringsGiven = true;
      return true;
    case oiJobs: {
      if (!Value(Id, Inline, HasInline, V, "a number of files at once")) return false;
      unsigned N = 0;
      // Takes plain digits up to the end of the value: "+4", " 4" and "4x" are refused, and so is
      // a number too large for unsigned. Zero is refused too, because in Jobs it stands for one
      // per processor.
      const auto [End, Error] = std::from_chars(V.data(), V.data() + V.size(), N);
      if (Error != std::errc() || End != V.data() + V.size() || N < 1 || N > MaxJobs)
        return Fail("invalid number of jobs '" + std::string(V) + "' (1 to " +
                    std::to_string(MaxJobs) + ")");
      O.Jobs = N;
      return true;
    }
    case oiEvents:
      if (!Value(Id, Inline, HasInline, V, "a list of event names")) return false;
      return Events(V);
    case oiFilesFrom:
      if (!Value(Id, Inline, HasInline, V, "a file that lists the inputs")) return false;
      // Goes into the same vector as the files, so "a.html --files-from=L b.html" keeps the list
      // between the two.
      O.Sources.push_back({std::string(V), true});
      return true;
    case oiNull: O.NullSeparated = true; return true;
    case oiRecursive: O.Recursive = true; return true;
    case oiQuiet: O.Quiet = true; return true;
    case oiNoTranslate: O.Translate = false; return true;
    case oiNoNormalize: O.Normalize = false; return true;
    case oiAbortOnError: O.AbortOnError = true; return true;
    case oiHelp: O.ShowHelp = true; return true;
    case oiVersion: O.ShowVersion = true; return true;
    case oiCount: break;
    }
    return false;
  }

  // Comma-separated names, "OnTag" or "tag", in any case.
  bool Events(std::string_view List) {
    // Starts empty, not from AllEvents, and reaches the options after the whole list has proved
    // good. A name given twice sets the same bit again.
    TEventSet Set = 0;
    while (true) {
      const std::size_t Comma = List.find(',');
      // For "tag,OnText" the first round takes "tag" and leaves "OnText", which has no comma and
      // ends the loop. Spaces are not trimmed, and an empty name, as after a trailing comma, is
      // unknown.
      const std::string_view Name = List.substr(0, Comma);
      bool Known = false;
      for (int K = 0; K < EventKindCount; ++K) {
        const std::string_view Full = EventName(static_cast<TEventKind>(K));
        // Dropping two bytes turns "OnTag" into "Tag". Each event name must be at least that long,
        // as substr throws on a shorter one.
        if (EqualsIgnoringCase(Name, Full) || EqualsIgnoringCase(Name, Full.substr(2))) {
          Set = static_cast<TEventSet>(Set | (1u << K));
          Known = true;
        }
      }
      if (!Known)
        return Fail("unknown event '" + std::string(Name) +
                    "' for --events (OnBlock, OnTag, OnText, OnComment, OnScript, OnDTDTag, "
                    "OnError)");
      if (Comma == std::string_view::npos) break;
      List.remove_prefix(Comma + 1);
    }
    FResult.Options.Events = Set;
    FEventsGiven = true;
    return true;
  }

public:
  static constexpr unsigned MaxJobs = 1024;
  TStringReading FStrings = TStringReading::Utf8;
  bool FStringsGiven = false;
  bool FEventsGiven = false;

private:
  int FArgc;
  const char* const* FArgv;
  int FIndex = 1;
  // Indexed by TOptionId; set by Once.
  bool FSeen[oiCount] = {};
  TParsedOptions FResult;
};

} // namespace

TParsedOptions ParseOptions(int Argc, const char* const* Argv) {
  TParser Parser(Argc, Argv);
  TParsedOptions Result = Parser.Run();
  TOptions& O = Result.Options;
  // -0 says how the lists of --files-from end their paths: alone it would go unnoticed, as if
  // it made the named files read otherwise.
  const bool AnyList = std::any_of(O.Sources.begin(), O.Sources.end(),
                                   [](const TOptions::TSource& S) { return S.IsList; });
  // An error from the walk goes first, and a request for help or the version is still answered
  // when -0 stands without a list.
  if (Result.UsageError.empty() && O.NullSeparated && !AnyList && !O.ShowHelp && !O.ShowVersion)
    Result.UsageError = "option '-0' (--null) is for the file lists of --files-from, and none is "
                        "given";
  // The report marks every block by its kind: it takes every event.
  if (O.Format == TOutputFormat::Html && Parser.FEventsGiven && Result.UsageError.empty())
    Result.UsageError = "--events does not apply to --format=html, which shows every event";
  // Text and stats are for people; jsonl keeps every byte unless told otherwise.
  if (Parser.FStringsGiven)
    O.Strings = Parser.FStrings;
  else
    O.Strings = O.Format == TOutputFormat::Jsonl ? TStringReading::Latin1 : TStringReading::Utf8;
  return Result;
}

std::string UsageText() {
  std::string Text =
      "Usage: qzscan [OPTION]... [FILE]...\n"
      "Scans each HTML FILE and prints the events of the scan, in document order: the\n"
      "events the TZanHtmlParser component fires for the same file. FILE '-' reads\n"
      "standard input; with no FILE, standard input is read unless it is a terminal.\n"
      "A file is read in pieces, its lines ended by CR LF as the component's Content\n"
      "ends them, and scanned as it is read: memory stays the same whatever its size,\n"
      "and a file may be larger than the component's 2 GiB. The text ends at the first\n"
      "NUL byte (stderr says 'FILE: NUL byte at offset N: the rest is not scanned').\n"
      "A FILE whose name ends in .warc or .warc.gz is a crawl: each response or\n"
      "resource record of type text/html or application/xhtml+xml is scanned as a\n"
      "document of its own, without its HTTP header, de-chunked and decoded (gzip,\n"
      "deflate, br), named by its WARC-Target-URI; a damaged record is reported with\n"
      "its offset, a body that cannot be decoded or a block over 2 GiB with the\n"
      "document's URI, and the records after it are still scanned. Several files are scanned at "
      "once; their output comes in the order of\n"
      "the files, the same as when they are scanned one at a time.\n"
      "\n"
      "Output:\n"
      "  --format=text     one event a line for people: kind, line:column, token (default)\n"
      "  --format=jsonl    one JSON object a line for programs, with these keys:\n"
      "                    \"file\" (the input's name or a crawl document's URI, when\n"
      "                    there is more than one input or a crawl), \"event\" (its\n"
      "                    name), then \"token\" (the piece), or for OnTag \"tag\" and\n"
      "                    \"attributes\" (a list of \"name=value\"), or for OnError\n"
      "                    \"error\" and \"message\" (below); every event has \"pos\"\n"
      "                    and \"end\" (1-based, end exclusive: where its raw source\n"
      "                    stands in the scanned text) and \"line\" and \"col\" of pos\n"
      "  --format=stats    counts per event kind, most frequent tags, errors by number,\n"
      "                    bytes and seconds, per file and in total\n"
      "  --format=html     one HTML page: the source with its lines numbered, each block\n"
      "                    marked by its kind, the errors at their places and in a list,\n"
      "                    the counts; a section per document, its source shown up to\n"
      "                    10 MiB of the page (the list and counts cover all of it)\n"
      "  --strings=utf8    valid UTF-8 sequences as their characters; every other byte\n"
      "                    as \\xNN in text and stats, as U+FFFD in jsonl; stats counts\n"
      "                    those bytes (default for text and stats)\n"
      "  --strings=latin1  each byte as its ISO 8859-1 character: jsonl strings give back\n"
      "                    every byte when encoded as Latin-1 (default for jsonl)\n"
      "  --events=LIST     only these events, comma-separated: OnBlock, OnTag, OnText,\n"
      "                    OnComment, OnScript, OnDTDTag, OnError (or block, tag, ...);\n"
      "                    stats counts only these\n"
      "  -q, --quiet       print nothing; the exit status tells whether markup errors\n"
      "                    were found\n"
      "\n"
      "Inputs:\n"
      "  --files-from=FILE the inputs listed in FILE, one path a line ('-': standard\n"
      "                    input), taken where the option stands among the FILEs\n"
      "  -0, --null        the paths in FILE end with a NUL byte, not a line end; a\n"
      "                    list holding NUL bytes is refused without it, and it is\n"
      "                    refused without --files-from\n"
      "  -r, --recursive   for a folder, the files at every level below it whose names\n"
      "                    end in .html, .htm, .xhtml, .warc or .warc.gz in any case,\n"
      "                    in byte order of their whole paths; links to folders are\n"
      "                    not followed\n"
      "  -j N, --jobs=N    scan N files at once (default: one per processor)\n"
      "\n"
      "Component:\n"
      "  --no-translate    leave character references in names, values and texts as written\n"
      "  --no-normalize    keep white space in names, values and texts as written\n"
      "  --abort-on-error  end the scan of a file at its first markup error\n"
      "\n"
      "  -h, --help        show this help and exit\n"
      "  --version         show the version and exit\n"
      "\n"
      "Markup errors (OnError; jsonl writes the number as \"error\", the words as\n"
      "\"message\"):\n";
  // The table is made from ScanErrorNumbers and ErrorWords, so a number added there appears in the
  // help by itself.
  for (const std::int32_t Error : ScanErrorNumbers) {
    Text += "  ";
    Text += std::to_string(Error);
    Text += "  ";
    Text += ErrorWords(Error);
    Text += '\n';
  }
  // These codes are written out by hand and must be changed along with the exit codes the program
  // returns.
  Text += "\n"
          "Exit status:\n"
          "  0  no markup error was reported\n"
          "  1  at least one markup error was reported\n"
          "  2  bad usage, an input that could not be read (a damaged crawl record among\n"
          "     them) or holds a block over 2 GiB, no memory left, or output that could not\n"
          "     be written\n"
          "  130  interrupted\n";
  return Text;
}

std::string VersionText() {
  // Starting from a std::string makes each + join text; two plain literals could not be added.
  std::string Text = std::string("qzscan ") + QZSCAN_VERSION + "\n";
#if QZSCAN_WARC
  // What reads crawl files: the inflater is a build option.
  Text += "crawl files: gzip members inflated with " + zan::warc::TGzipInflater::Name() +
          (zan::warc::THttpBodyDecoder::DecodesBrotli() ? "; br bodies decoded\n"
                                                        : "; br bodies not decoded (no brotli)\n");
#else
  Text += "crawl files: not read (built without zlib)\n";
#endif
  return Text;
}

} // namespace qzscan
