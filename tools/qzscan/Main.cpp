// qzscan: scans HTML files with the TZanHtmlParser component and prints the events it fires,
// for people (text), for programs (jsonl) or as a summary (stats).

#include "Interrupt.h"
#include "JsonlFormat.h"
#include "Options.h"
#include "OutputBuffer.h"
#include "Progress.h"
#include "ScanSession.h"
#include "StatsFormat.h"
#include "TextFormat.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include <unistd.h>

namespace {

constexpr int ExitClean = 0;
constexpr int ExitMarkupErrors = 1;
constexpr int ExitTrouble = 2; // bad usage, unreadable input, output that cannot be written
constexpr int ExitInterrupted = 130;

std::unique_ptr<qzscan::TEventFormat> MakeFormat(qzscan::TOutputFormat Format,
                                                 qzscan::TOutputBuffer& Out) {
  switch (Format) {
  case qzscan::TOutputFormat::Jsonl: return std::make_unique<qzscan::TJsonlFormat>(Out);
  case qzscan::TOutputFormat::Stats: return std::make_unique<qzscan::TStatsFormat>(Out);
  case qzscan::TOutputFormat::Text: break;
  }
  return std::make_unique<qzscan::TTextFormat>(Out);
}

int WriteAll(std::string_view Text) {
  qzscan::TOutputBuffer Out(STDOUT_FILENO, Text.size() + 1);
  try {
    Out.Append(Text);
    Out.Flush();
  } catch (const qzscan::TOutputFailed&) {
    return ExitTrouble;
  }
  return ExitClean;
}

int Run(const qzscan::TOptions& Options) {
  qzscan::TOutputBuffer Out(STDOUT_FILENO);
  const std::unique_ptr<qzscan::TEventFormat> Format = MakeFormat(Options.Format, Out);
  qzscan::TScanSession Session(Options, *Format);
  const std::size_t Files = Options.Files.size();
  qzscan::TProgress Progress(Files, qzscan::TProgress::WantedFor(Files));
  bool AnyMarkupError = false;
  int Failed = 0;
  try {
    try {
      for (std::size_t I = 0; I < Files; ++I) {
        switch (Session.ScanFile(Options.Files[I], Files > 1)) {
        case qzscan::TFileStatus::Clean: break;
        case qzscan::TFileStatus::MarkupErrors: AnyMarkupError = true; break;
        case qzscan::TFileStatus::Failed: ++Failed; break;
        }
        Progress.Update(I + 1, Session.BytesRead());
      }
      Progress.Clear();
      Format->Finish(Failed);
      Out.Flush();
    } catch (const qzscan::TInterrupted&) {
      Progress.Clear();
      // What was scanned before the interrupt is still written.
      Out.Flush();
      return ExitInterrupted;
    }
  } catch (const qzscan::TOutputFailed&) {
    Progress.Clear();
    // A reader that went away (a closed pipe) is no news to the user.
    if (Out.Error() != EPIPE)
      std::fprintf(stderr, "qzscan: cannot write the output: %s\n", std::strerror(Out.Error()));
    return qzscan::Interrupted() ? ExitInterrupted : ExitTrouble;
  }
  if (Failed > 0) return ExitTrouble;
  return AnyMarkupError ? ExitMarkupErrors : ExitClean;
}

} // namespace

int main(int Argc, char** Argv) {
  qzscan::InstallSignalHandlers();
  const qzscan::TParsedOptions Parsed = qzscan::ParseOptions(Argc, Argv);
  if (!Parsed.UsageError.empty()) {
    std::fprintf(stderr, "qzscan: %s\nTry 'qzscan --help' for more information.\n",
                 Parsed.UsageError.c_str());
    return ExitTrouble;
  }
  if (Parsed.Options.ShowHelp) return WriteAll(qzscan::UsageText());
  if (Parsed.Options.ShowVersion) return WriteAll(qzscan::VersionText());
  try {
    return Run(Parsed.Options);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "qzscan: %s\n", E.what());
    return ExitTrouble;
  }
}
