#include "ParallelScan.h"

#include "HtmlFormat.h"
#include "Interrupt.h"
#include "JsonlFormat.h"
#include "OrderedOutput.h"
#include "Progress.h"
#include "QuietFormat.h"
#include "ScanSession.h"
#include "StatsFormat.h"
#include "TextFormat.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <latch>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <sched.h>
#include <unistd.h>

namespace qzscan {

namespace {

constexpr auto PollInterval = std::chrono::milliseconds(50);
// Output held for files ahead of their turn, in memory, for all threads together: what the
// files of the window mostly come to, three megabytes a thread, so that few of them go to
// temporary files; within 8 and 32 MB. With what each thread holds (its output buffer, the
// piece it reads, the text made of it and the open block) a run stays within a few tens of
// megabytes and twice its longest block. A single thread's file is always the head, and
// nothing is ever held.
std::size_t MemoryBudget(unsigned Threads) noexcept {
  if (Threads <= 1) return 0;
  return std::clamp(std::size_t{3} * Threads, std::size_t{8}, std::size_t{32}) << 20;
}
// What a thread's output buffer holds before it goes on: a write of the head file, or a chunk
// held for a file ahead.
constexpr std::size_t ThreadBuffer = std::size_t{256} << 10;
// Files a scan may start ahead of the head file: two a thread keep every thread busy past a
// long file, while what they hold mostly stays within the budget; further ahead it would go
// to temporary files, which cost more than the wait.
std::size_t Window(unsigned Threads) noexcept {
  return 2 * std::size_t{Threads} + 2;
}

std::unique_ptr<TEventFormat> MakeFormat(const TOptions& Options, TOutputBuffer& Out) {
  if (Options.Quiet) return std::make_unique<TQuietFormat>();
  switch (Options.Format) {
  case TOutputFormat::Jsonl: return std::make_unique<TJsonlFormat>(Out, Options.Strings);
  case TOutputFormat::Stats: return std::make_unique<TStatsFormat>(Out, Options);
  case TOutputFormat::Html: return std::make_unique<THtmlFormat>(Out, Options.Strings);
  case TOutputFormat::Text: break;
  }
  return std::make_unique<TTextFormat>(Out, Options.Strings);
}

// Hands a buffer's output to the ordered output as that of one file.
class TFileTarget : public TOutputTarget {
public:
  explicit TFileTarget(TOrderedOutput& Output) noexcept : FOutput(Output) {}
  void SetFile(std::size_t File) noexcept { FFile = File; }
  void Write(std::string_view Bytes) override { FOutput.Write(FFile, Bytes); }
  void Take(TOutputMemory& Memory, std::size_t Used) override { FOutput.Take(FFile, Memory, Used); }

private:
  TOrderedOutput& FOutput;
  std::size_t FFile = 0;
};

class TRun {
public:
  TRun(const TOptions& Options, const std::vector<TInput>& Inputs, unsigned Threads)
      : FOptions(Options), FInputs(Inputs), FOutput(STDOUT_FILENO, Inputs.size(), Window(Threads),
                                                    MemoryBudget(Threads), Threads, ThreadBuffer),
        FWorkers(Threads) {
    for (TWorker& W : FWorkers) W.Target = std::make_unique<TFileTarget>(FOutput);
  }

  int Run() {
    // The first scanning thread starts the others: making the first thread of a process often
    // holds up its maker for a millisecond or more (under virtual machines), and then only the
    // coordinating thread waits, not the start of every other scanning thread.
    std::latch Started(1);
    try {
      FWorkers.front().Thread = std::thread([this, &Started] {
        StartOthers();
        Started.count_down();
        Work(FWorkers.front());
      });
      Started.wait();
    } catch (const std::system_error&) {
      // Without that thread the coordinating one starts the others itself.
      NotStarted(FWorkers.front());
      StartOthers();
    }
    TProgress Progress(FInputs.size(), TProgress::WantedFor(FInputs.size()));
    try {
      for (;;) {
        // The news count is taken before what it tells of is looked at: news that comes
        // meanwhile ends the wait at once.
        const std::size_t Seen = FOutput.News();
        if (Interrupted() || StopRequested()) {
          WakeWorkers();
        }
        FOutput.WriteFinished();
        Progress.Update(FOutput.FilesFinished(), FBytesRead.load(std::memory_order_relaxed));
        if (FRunning.load() == 0) break;
        FOutput.WaitForNews(Seen, PollInterval);
      }
    } catch (const TInterrupted&) {
      // Our own write of the output was cut short; the threads end by themselves.
      while (FRunning.load() > 0) {
        WakeWorkers();
        std::this_thread::sleep_for(PollInterval / 5);
      }
    }
    for (TWorker& W : FWorkers)
      if (W.Thread.joinable()) W.Thread.join();
    try {
      FOutput.WriteFinished();
    } catch (const TInterrupted&) {}
    Progress.Clear();
    return Finish();
  }

private:
  struct TWorker {
    std::thread Thread;
    std::unique_ptr<TFileTarget> Target;
    std::unique_ptr<TOutputBuffer> Buffer;
    std::unique_ptr<TEventFormat> Format;
    std::atomic<bool> Done{false};
    std::string Fault; // what ended the thread otherwise than the run's end
  };

  void StartOthers() {
    for (std::size_t I = 1; I < FWorkers.size(); ++I) {
      TWorker& W = FWorkers[I];
      try {
        W.Thread = std::thread([this, &W] { Work(W); });
      } catch (const std::system_error&) {
        NotStarted(W);
      }
    }
  }

  // The run goes on with the threads there are, and ends in trouble.
  void NotStarted(TWorker& W) {
    W.Fault = "cannot start a scanning thread";
    W.Done.store(true);
    FRunning.fetch_sub(1);
  }

  void Work(TWorker& W) {
    BlockInterruptInThisThread();
    const bool ManyFiles = FInputs.size() > 1;
    try {
      // Made by the thread itself, not before it starts: the threads fault in the memory of
      // their buffers at the same time, and not one after another in the coordinating thread.
      W.Buffer = std::make_unique<TOutputBuffer>(W.Target.get(), FOutput.BufferMemory());
      W.Format = MakeFormat(FOptions, *W.Buffer);
      TScanSession Session(FOptions, *W.Format, FBytesRead);
      std::size_t Current = 0;
      Session.SetMessageOutlet(
          [this, &Current](std::vector<std::string>& Lines) { FOutput.Messages(Current, Lines); });
      // A lone crawl file is read on this thread and its documents scanned on the others. The
      // report is one page whose sections and closing table one format keeps: it stays whole.
      if (FInputs.size() == 1 && FOptions.Format != TOutputFormat::Html)
        Session.SetCrawlThreads(FOptions.Jobs != 0 ? FOptions.Jobs : DefaultJobs(), W.Buffer.get(),
                                [this](TOutputBuffer& Out) { return MakeFormat(FOptions, Out); });
      TFileInfo Info; // in the memory of the file before
      Info.ManyFiles = ManyFiles;
      for (;;) {
        const std::size_t File = FNext.fetch_add(1);
        Current = File;
        if (File >= FInputs.size() || !FOutput.WaitToStart(File)) break;
        W.Target->SetFile(File);
        std::vector<std::string> Messages;
        TFileStatus Status = TFileStatus::Failed;
        try {
          if (File == 0) W.Format->BeginRun();
          Info.Path.assign(FInputs[File].Path);
          Info.First = File == 0;
          Info.Number = File;
          Status = Session.ScanFile(FInputs[File], Info, Messages);
          if (!KeepsOutput(File, Messages, *W.Buffer)) W.Buffer->Flush();
        } catch (const TInterrupted&) {
          // What was scanned before the interrupt is still written, if this file's turn
          // has come.
          try {
            W.Buffer->Flush();
          } catch (const std::exception&) {
            W.Buffer->Discard();
          }
          FOutput.Finish(File, Status, std::move(Messages), true);
          throw;
        } catch (...) {
          W.Buffer->Discard();
          FOutput.Finish(File, Status, std::move(Messages), false);
          throw;
        }
        FOutput.Finish(File, Status, std::move(Messages), false);
      }
    } catch (const TInterrupted&) {
    } catch (const TStopped&) {
    } catch (const TOutputFailed&) {
      RequestStop();
    } catch (const std::bad_alloc&) {
      W.Fault = "out of memory";
      RequestStop();
    } catch (const std::exception&) {
      W.Fault = "an internal error ended the scan";
      RequestStop();
    }
    W.Done.store(true);
    FRunning.fetch_sub(1);
    FOutput.Notify();
  }

  // Whether a file's output may stay in its thread's buffer past the file's end, to go out
  // with that of the files after it: a lone thread's files come one after another, each the
  // head of the order, so that a write a file is not needed (with small files it is one
  // system call of a few). Up to half of what a pipe holds: a write that fills a pipe holds
  // up the scan until the reader has taken most of it, where smaller ones let both go on at
  // once. Not when the file has messages for stderr, which follow its output, nor before
  // standard input, which may take long to come, nor before a crawl file, whose messages
  // go out while it is read.
  [[nodiscard]] bool KeepsOutput(std::size_t File, const std::vector<std::string>& Messages,
                                 const TOutputBuffer& Buffer) const {
    constexpr std::size_t PipeRoom = std::size_t{32} << 10;
    return FWorkers.size() == 1 && Messages.empty() && Buffer.Buffered() < PipeRoom &&
           File + 1 < FInputs.size() && FInputs[File + 1].Path != "-" &&
           !TScanSession::IsWarcPath(FInputs[File + 1].Path);
  }

  void WakeWorkers() {
    for (TWorker& W : FWorkers)
      if (!W.Done.load()) WakeThread(W.Thread.native_handle());
  }

  int Finish() {
    for (const TWorker& W : FWorkers)
      if (!W.Fault.empty()) std::fprintf(stderr, "qzscan: %s\n", W.Fault.c_str());
    const bool Faulted = std::any_of(FWorkers.begin(), FWorkers.end(),
                                     [](const TWorker& W) { return !W.Fault.empty(); });
    const bool AllMade = std::all_of(FWorkers.begin(), FWorkers.end(),
                                     [](const TWorker& W) { return W.Format != nullptr; });
    if (FOutput.Error() == 0 && !Interrupted() && !Faulted && AllMade) {
      // What follows the last file: the totals of every thread's files, in one format.
      TWorker& First = FWorkers.front();
      for (std::size_t I = 1; I < FWorkers.size(); ++I) First.Format->Absorb(*FWorkers[I].Format);
      First.Buffer->SetTarget(&FOutput.Direct());
      try {
        First.Format->Finish(FOutput.FailedFiles());
        First.Buffer->Flush();
      } catch (const TOutputFailed&) {
      } catch (const TInterrupted&) {}
    }
    if (Interrupted()) return ExitInterrupted;
    if (const int Error = FOutput.Error(); Error != 0) {
      // A reader that went away (a closed pipe) is no news to the user.
      if (Error != EPIPE)
        std::fprintf(stderr, "qzscan: cannot write the output: %s\n", std::strerror(Error));
      return ExitTrouble;
    }
    if (Faulted || FOutput.FailedFiles() > 0) return ExitTrouble;
    return FOutput.AnyMarkupError() ? ExitMarkupErrors : ExitClean;
  }

  const TOptions& FOptions;
  const std::vector<TInput>& FInputs;
  TOrderedOutput FOutput;
  std::vector<TWorker> FWorkers;
  std::atomic<std::size_t> FNext{0};
  std::atomic<unsigned> FRunning{static_cast<unsigned>(FWorkers.size())};
  std::atomic<std::uint64_t> FBytesRead{0};
};

} // namespace

unsigned DefaultJobs() noexcept {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  if (sched_getaffinity(0, sizeof Set, &Set) == 0) {
    const int N = CPU_COUNT(&Set);
    if (N > 0) return static_cast<unsigned>(N);
  }
  const unsigned N = std::thread::hardware_concurrency();
  return N > 0 ? N : 1;
}

int ScanAll(const TOptions& Options, const std::vector<TInput>& Inputs) {
  unsigned Threads = Options.Jobs != 0 ? Options.Jobs : DefaultJobs();
  if (Threads > Inputs.size()) Threads = static_cast<unsigned>(Inputs.size());
  if (Threads == 0) Threads = 1; // no input: the thread finds nothing, the totals still come
  TRun Run(Options, Inputs, Threads);
  return Run.Run();
}

} // namespace qzscan
