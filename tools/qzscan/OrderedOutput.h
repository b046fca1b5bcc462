#pragma once

// The output of files scanned at once, written in the order of the files, byte for byte as
// if they had been scanned one after another, in bounded memory.
//
// The file at the head of the order writes straight to the output descriptor. A file ahead
// of its turn keeps its output in memory, within a budget shared by all files, and past the
// budget in a temporary file of its own, unlinked at once; when no temporary file can be
// written, its scan waits for its turn. Files start at most Window files ahead of the head.
// When the head file finishes, its thread makes the next file the head and writes out what the
// files after it that have finished hold; the coordinating thread does that for files whose
// scan was cut short. Messages for stderr follow the same order.

#include "EventFormat.h"
#include "OutputBuffer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qzscan {

class TOrderedOutput {
public:
  TOrderedOutput(int Fd, std::size_t Files, std::size_t Window, std::size_t MemoryBudget);
  ~TOrderedOutput();
  TOrderedOutput(const TOrderedOutput&) = delete;
  TOrderedOutput& operator=(const TOrderedOutput&) = delete;

  // Scanning threads. Each file is written by one thread at a time.
  //
  // Waits until File may start; false when the run stops.
  [[nodiscard]] bool WaitToStart(std::size_t File);
  // Throws TOutputFailed when the output descriptor refuses the bytes, TInterrupted or
  // TStopped when the run ends meanwhile.
  void Write(std::size_t File, std::string_view Bytes);
  // Write for the first Used bytes of Data; when File is not at the head they are kept in
  // Data's memory, and Data gets other memory of the same size in exchange, so that the
  // bytes are not copied.
  void Take(std::size_t File, std::string& Data, std::size_t Used);
  // No more output from File; Interrupted: its scan was cut short by SIGINT.
  void Finish(std::size_t File, TFileStatus Status, std::vector<std::string> Messages,
              bool Interrupted);

  // A scanning thread ends: news for the coordinating thread.
  void Notify();

  // The coordinating thread. It is told when the last file is written, when the output
  // halts and by Notify; a file that is the head when it finishes is written by its own
  // thread, and so are the finished files after it.
  //
  // A count that changes with each piece of news.
  [[nodiscard]] std::size_t News() const;
  // Waits until News() is no longer Seen, or for at most Timeout.
  void WaitForNews(std::size_t Seen, std::chrono::milliseconds Timeout);
  // Waits for news from now on, or for at most Timeout.
  void WaitForNews(std::chrono::milliseconds Timeout) { WaitForNews(News(), Timeout); }
  // Writes out the finished files at the head. After SIGINT only a file cut short by it is
  // still written, and nothing after it. TInterrupted passes through.
  void WriteFinished();
  [[nodiscard]] std::size_t FilesWritten() const;
  [[nodiscard]] std::size_t FilesFinished() const;
  // What the written files came to; once the scanning threads have ended.
  [[nodiscard]] int FailedFiles() const noexcept { return FFailed; }
  [[nodiscard]] bool AnyMarkupError() const noexcept { return FMarkupErrors; }
  // errno of the failed write of the output, 0 while every write succeeded.
  [[nodiscard]] int Error() const;

  // Writes straight to the output descriptor, for what follows the last file.
  TOutputTarget& Direct() noexcept { return FDirect; }

private:
  // Output held in memory: the first Used bytes of Memory, whose size is what it takes.
  struct TChunk {
    std::string Memory;
    std::size_t Used = 0;
  };

  struct TSlot {
    bool IsHead = false;
    bool Finished = false;
    bool Interrupted = false;
    TFileStatus Status = TFileStatus::Clean;
    std::vector<TChunk> Chunks; // in memory, before what was spilled
    std::size_t ChunkBytes = 0; // the memory they take
    int SpillFd = -1;
    std::uint64_t SpillBytes = 0;
    bool SpillFailed = false;
    std::vector<std::string> Messages;
  };

  class TDirectTarget : public TOutputTarget {
  public:
    explicit TDirectTarget(TOrderedOutput& Owner) noexcept : FOwner(Owner) {}
    void Write(std::string_view Bytes) override { FOwner.WriteOut(Bytes); }

  private:
    TOrderedOutput& FOwner;
  };

  TSlot& SlotOf(std::size_t File) noexcept { return FSlots[File % FSlots.size()]; }
  // Writes to the descriptor; on failure keeps the errno, asks every scan to stop and throws
  // TOutputFailed.
  void WriteOut(std::string_view Bytes);
  // Writes and releases what Slot holds; called by the one thread that owns Slot's data.
  void WriteHeld(TSlot& Slot);
  bool Spill(TSlot& Slot, std::string_view Bytes);
  // Write, or Take when Data is given.
  void Put(std::size_t File, std::string_view Bytes, std::string* Data);
  // Keeps a written chunk's memory for the next one, so that memory once given to the
  // output is not returned and faulted in again; with FMutex held.
  void Recycle(std::string Memory);
  // Writes out a finished file taken from its slot and makes the next file the head.
  void Retire(TSlot& Taken);
  // With FMutex held: news for the coordinating thread.
  void Tell();

  int FFd;
  std::size_t FFiles;
  std::size_t FMemoryBudget;
  TDirectTarget FDirect;

  mutable std::mutex FMutex;
  std::condition_variable FChanged;  // for scanning threads: the head moved
  std::condition_variable FNewsCame; // for the coordinating thread
  std::vector<TSlot> FSlots;         // File % Window; a slot is reused once its file is written
  std::size_t FHead = 0;             // the first file not yet written out
  std::size_t FFinished = 0;
  std::size_t FNews = 0;
  unsigned FWaiters = 0;                // scanning threads waiting for the head to move
  std::size_t FBuffered = 0;            // bytes held in memory by all slots
  std::vector<std::string> FFreeChunks; // written chunks, their memory kept for reuse
  std::size_t FFreeBytes = 0;           // their sizes
  std::string FReadBack;                // what a temporary file is read back into
  int FError = 0;
  bool FHalted = false; // a file cut short by SIGINT was written: nothing more

  int FFailed = 0;
  bool FMarkupErrors = false;
};

} // namespace qzscan
