// qzscan: scans HTML files, and the HTML documents of crawl files, with the core's markup
// stream and prints the events of the scan, for people (text), for programs (jsonl) or as a
// summary (stats).

#include "InputList.h"
#include "Interrupt.h"
#include "Options.h"
#include "OutputBuffer.h"
#include "ParallelScan.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include <malloc.h>

#include <unistd.h>

namespace {

int WriteAll(std::string_view Text) {
  qzscan::TFdTarget Target(STDOUT_FILENO);
  try {
    Target.Write(Text);
  } catch (const qzscan::TOutputFailed&) {
    if (Target.Error() != EPIPE)
      std::fprintf(stderr, "qzscan: cannot write the output: %s\n", std::strerror(Target.Error()));
    return qzscan::ExitTrouble;
  } catch (const qzscan::TInterrupted&) {
    return qzscan::ExitInterrupted;
  }
  return qzscan::ExitClean;
}

int Run(const qzscan::TOptions& Options) {
  const qzscan::TInputList List = qzscan::ListInputs(Options);
  if (!List.Error.empty()) {
    std::fprintf(stderr, "qzscan: %s\n", List.Error.c_str());
    if (List.UsageError) std::fputs("Try 'qzscan --help' for more information.\n", stderr);
    return qzscan::ExitTrouble;
  }
  return qzscan::ScanAll(Options, List.Inputs);
}

} // namespace

int main(int Argc, char** Argv) {
  // Each scanning thread would get heaps of its own, and keep what it freed in them: the
  // open blocks come and go in large pieces. A few shared heaps keep a run's memory near
  // what it holds. (The output buffers and the output held for files ahead have a pool of
  // their own.)
  (void)::mallopt(M_ARENA_MAX, 4);
  // What is freed stays in the heaps, not mapped and unmapped piece by piece: each mapping
  // change holds up the page faults of every scanning thread. Larger pieces are still
  // mapped apart, and the heaps grow in steps of a few megabytes.
  (void)::mallopt(M_MMAP_THRESHOLD, 1 << 20);
  (void)::mallopt(M_TRIM_THRESHOLD, 64 << 20);
  (void)::mallopt(M_TOP_PAD, 8 << 20);
  qzscan::InstallSignalHandlers();
  const qzscan::TParsedOptions Parsed = qzscan::ParseOptions(Argc, Argv);
  if (!Parsed.UsageError.empty()) {
    std::fprintf(stderr, "qzscan: %s\nTry 'qzscan --help' for more information.\n",
                 Parsed.UsageError.c_str());
    return qzscan::ExitTrouble;
  }
  if (Parsed.Options.ShowHelp) return WriteAll(qzscan::UsageText());
  if (Parsed.Options.ShowVersion) return WriteAll(qzscan::VersionText());
  try {
    return Run(Parsed.Options);
  } catch (const qzscan::TInterrupted&) {
    return qzscan::ExitInterrupted;
  } catch (const std::bad_alloc&) {
    std::fputs("qzscan: out of memory\n", stderr);
    return qzscan::ExitTrouble;
  } catch (const std::exception&) {
    std::fputs("qzscan: an internal error ended the run\n", stderr);
    return qzscan::ExitTrouble;
  }
}
