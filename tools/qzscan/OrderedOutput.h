#pragma once

// The output of files scanned at once, written in the order of the files, byte for byte as
// if they had been scanned one after another, in bounded memory.
//
// The file at the head of the order writes straight to the output descriptor. A file ahead
// of its turn keeps its output in memory, in chunks of a pool shared by all files, and past
// the pool in a temporary file of its own, unlinked at once; when no temporary file can be
// written, its scan waits for its turn. A temporary file is only ever appended to, and closed
// once written out: what it sends on may still be read from its pages after the send (a
// pipe takes them by reference), so no byte of it may change after it was handed over. The pool is
// mapped once for the run, in huge pages where the system gives them when output is to be held, so
// that output held once more costs no page faults; the scanning threads' output buffers are chunks
// of it too, exchanged for free chunks when their output is kept. Files start at most Window files
// ahead of the head. When the head file finishes, its thread makes the next file the head and
// writes out what the files after it that have finished hold; the coordinating thread does that for
// files whose scan was cut short. Messages for stderr follow the same order.

#include "EventFormat.h"
#include "OutputBuffer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qzscan {

class TOrderedOutput {
public:
  // MemoryBudget: the pool's chunks for output held, besides one for each of Buffers output
  // buffers; chunks of ChunkSize bytes.
  TOrderedOutput(int Fd, std::size_t Files, std::size_t Window, std::size_t MemoryBudget,
                 std::size_t Buffers, std::size_t ChunkSize);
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
  // Write for the first Used bytes of Memory; when File is not at the head and Memory is a
  // chunk of the pool, they are kept in it, and Memory becomes a free chunk in exchange, so
  // that the bytes are not copied.
  void Take(std::size_t File, TOutputMemory& Memory, std::size_t Used);
  // A chunk of the pool for an output buffer, one of Buffers; it is not given back.
  [[nodiscard]] TOutputMemory BufferMemory();
  // Messages of File for stderr before it finishes, so that a file with many does not hold
  // them all: written at once when File is the head, after waiting for its turn otherwise.
  // Lines is emptied. Throws TInterrupted or TStopped when the run ends meanwhile.
  void Messages(std::size_t File, std::vector<std::string>& Lines);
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
  // Output held in memory: the first Used bytes of a chunk of the pool.
  struct TChunk {
    char* Data;
    std::size_t Used;
  };

  struct TSlot {
    bool IsHead = false;
    bool Finished = false;
    bool Interrupted = false;
    TFileStatus Status = TFileStatus::Clean;
    std::vector<TChunk> Chunks; // in memory, before what was spilled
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
  // Sends what Slot spilled to the descriptor.
  void WriteSpilled(TSlot& Slot);
  bool Spill(TSlot& Slot, std::string_view Bytes);
  // Keeps Bytes in free chunks after what Slot holds; returns what did not fit.
  std::string_view Keep(TSlot& Slot, std::string_view Bytes);
  // Write, or Take when Memory is given.
  void Put(std::size_t File, std::string_view Bytes, TOutputMemory* Memory);
  [[nodiscard]] bool InPool(const TOutputMemory& Memory) const noexcept {
    return Memory.Size == FChunkSize && Memory.Data >= FPool &&
           Memory.Data < FPool + FPoolChunks * FChunkSize;
  }
  // Writes out a finished file taken from its slot and makes the next file the head.
  void Retire(TSlot& Taken);
  // With FMutex held: news for the coordinating thread.
  void Tell();

  int FFd;
  std::size_t FFiles;
  TDirectTarget FDirect;

  std::size_t FChunkSize;
  std::size_t FHoldChunks; // what may be held for files ahead
  std::size_t FPoolChunks;
  char* FPool = nullptr;
  std::size_t FPoolMapped = 0;

  mutable std::mutex FMutex;
  std::condition_variable FChanged;  // for scanning threads: the head moved
  std::condition_variable FNewsCame; // for the coordinating thread
  std::vector<TSlot> FSlots;         // File % Window; a slot is reused once its file is written
  std::size_t FHead = 0;             // the first file not yet written out
  std::size_t FFinished = 0;
  std::size_t FNews = 0;
  unsigned FWaiters = 0;          // scanning threads waiting for the head to move
  std::size_t FHeld = 0;          // chunks held by all slots
  std::vector<char*> FFreeChunks; // the last one freed first: the most likely in the caches
  std::size_t FBuffersLeft;
  // The descriptor refused sendfile: temporary files are read back from then on. Used, like
  // the buffer below, only by the thread writing the head file's output.
  bool FCannotSend = false;
  std::unique_ptr<char[]> FReadBack; // what a temporary file is read back into, when it
                                     // cannot be sent from file to file
  int FError = 0;
  bool FHalted = false; // a file cut short by SIGINT was written: nothing more

  int FFailed = 0;
  bool FMarkupErrors = false;
};

} // namespace qzscan
