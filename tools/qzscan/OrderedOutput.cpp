#include "OrderedOutput.h"

#include "Interrupt.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace qzscan {

namespace {

constexpr auto PollInterval = std::chrono::milliseconds(50);

// An unlinked temporary file in $TMPDIR (or /tmp); -1 when none can be made.
int OpenSpillFile() {
  const char* Dir = std::getenv("TMPDIR");
  std::string Folder = Dir != nullptr && *Dir != '\0' ? Dir : "/tmp";
#ifdef O_TMPFILE
  const int Fd = ::open(Folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (Fd >= 0) return Fd;
#endif
  std::string Template = Folder + "/qzscan-XXXXXX";
  const int Made = ::mkostemp(Template.data(), O_CLOEXEC);
  if (Made >= 0) ::unlink(Template.c_str());
  return Made;
}

} // namespace

TOrderedOutput::TOrderedOutput(int Fd, std::size_t Files, std::size_t Window,
                               std::size_t MemoryBudget)
    : FFd(Fd), FFiles(Files), FMemoryBudget(MemoryBudget), FDirect(*this),
      FSlots(Window < 2 ? 2 : Window) {
  FSlots[0].IsHead = true;
}

TOrderedOutput::~TOrderedOutput() {
  for (TSlot& S : FSlots)
    if (S.SpillFd >= 0) ::close(S.SpillFd);
}

bool TOrderedOutput::WaitToStart(std::size_t File) {
  std::unique_lock Lock(FMutex);
  while (File >= FHead + FSlots.size()) {
    if (Interrupted() || StopRequested() || FHalted) return false;
    ++FWaiters;
    FChanged.wait_for(Lock, PollInterval);
    --FWaiters;
  }
  return !(Interrupted() || StopRequested());
}

void TOrderedOutput::WriteOut(std::string_view Bytes) {
  {
    std::lock_guard Lock(FMutex);
    if (FError != 0) throw TOutputFailed();
  }
  const int Error = WriteFully(FFd, Bytes);
  if (Error == 0) return;
  {
    std::lock_guard Lock(FMutex);
    if (FError == 0) FError = Error;
  }
  RequestStop();
  throw TOutputFailed();
}

void TOrderedOutput::WriteHeld(TSlot& Slot) {
  // Whatever happens, the slot gives back its memory and its temporary file.
  struct TRelease {
    TOrderedOutput& Owner;
    TSlot& Slot;
    ~TRelease() {
      {
        std::lock_guard Lock(Owner.FMutex);
        Owner.FBuffered -= Slot.ChunkBytes;
        for (TChunk& Chunk : Slot.Chunks) Owner.Recycle(std::move(Chunk.Memory));
      }
      Slot.ChunkBytes = 0;
      Slot.Chunks.clear();
      if (Slot.SpillFd >= 0) ::close(Slot.SpillFd);
      Slot.SpillFd = -1;
      Slot.SpillBytes = 0;
    }
  } Release{*this, Slot};
  for (const TChunk& Chunk : Slot.Chunks)
    WriteOut(std::string_view(Chunk.Memory).substr(0, Chunk.Used));
  if (Slot.SpillFd < 0) return;
  // Only the head file's output is written, by one thread at a time: the buffer is shared, and
  // its memory taken once.
  std::string& Buffer = FReadBack;
  const auto Wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(Slot.SpillBytes, std::uint64_t{1} << 20));
  if (Buffer.size() < Wanted) Buffer.resize(Wanted);
  for (std::uint64_t Offset = 0; Offset < Slot.SpillBytes;) {
    const std::size_t Want =
        static_cast<std::size_t>(std::min<std::uint64_t>(Buffer.size(), Slot.SpillBytes - Offset));
    const ssize_t N = ::pread(Slot.SpillFd, Buffer.data(), Want, static_cast<off_t>(Offset));
    if (N < 0 && errno == EINTR) {
      ThrowIfStopped();
      continue;
    }
    if (N <= 0) {
      // The temporary file cannot be read back: the output would be incomplete.
      std::fprintf(stderr, "qzscan: cannot read back a temporary file: %s\n",
                   N < 0 ? std::strerror(errno) : "it is shorter than written");
      {
        std::lock_guard Lock(FMutex);
        if (FError == 0) FError = N < 0 ? errno : EIO;
      }
      RequestStop();
      throw TOutputFailed();
    }
    WriteOut(std::string_view(Buffer.data(), static_cast<std::size_t>(N)));
    Offset += static_cast<std::uint64_t>(N);
  }
}

bool TOrderedOutput::Spill(TSlot& Slot, std::string_view Bytes) {
  if (Slot.SpillFd < 0) Slot.SpillFd = OpenSpillFile();
  if (Slot.SpillFd < 0) return false;
  std::size_t Done = 0;
  while (Done < Bytes.size()) {
    const ssize_t N = ::pwrite(Slot.SpillFd, Bytes.data() + Done, Bytes.size() - Done,
                               static_cast<off_t>(Slot.SpillBytes + Done));
    if (N < 0 && errno == EINTR) {
      ThrowIfStopped();
      continue;
    }
    if (N <= 0) return false; // what was written past SpillBytes is never read
    Done += static_cast<std::size_t>(N);
  }
  Slot.SpillBytes += Bytes.size();
  return true;
}

void TOrderedOutput::Write(std::size_t File, std::string_view Bytes) {
  Put(File, Bytes, nullptr);
}

void TOrderedOutput::Take(std::size_t File, std::string& Data, std::size_t Used) {
  Put(File, std::string_view(Data.data(), Used), &Data);
}

void TOrderedOutput::Put(std::size_t File, std::string_view Bytes, std::string* Data) {
  TSlot& Slot = SlotOf(File);
  bool Head = false, InMemory = false;
  // The memory that holds the bytes: Data's, or a copy's. Free memory is reused when it has
  // the size wanted: Data's size, to give in exchange, or room for the copy.
  const std::size_t Size = Data != nullptr ? Data->size() : Bytes.size();
  std::string Memory;
  {
    std::lock_guard Lock(FMutex);
    Head = Slot.IsHead;
    // Once a slot has spilled, all its later output follows in the file.
    if (!Head && Slot.SpillFd < 0) {
      std::size_t Free = FFreeChunks.size();
      for (std::size_t K = Free; K-- > 0;)
        if (Data != nullptr ? FFreeChunks[K].size() == Size : FFreeChunks[K].size() >= Size) {
          Free = K;
          break;
        }
      const std::size_t Held = Free < FFreeChunks.size() ? FFreeChunks[Free].size() : Size;
      if (FBuffered + Held <= FMemoryBudget) {
        FBuffered += Held;
        InMemory = true;
        if (Free < FFreeChunks.size()) {
          Memory = std::move(FFreeChunks[Free]);
          FFreeChunks.erase(FFreeChunks.begin() + static_cast<std::ptrdiff_t>(Free));
          FFreeBytes -= Held;
        }
      }
    }
  }
  if (!Head) {
    if (InMemory) {
      if (Data != nullptr) {
        if (Memory.empty()) Memory.resize(Size);
        Data->swap(Memory); // Memory holds the bytes now, Data the memory given in exchange
      } else if (Memory.empty()) {
        Memory.assign(Bytes);
      } else {
        Bytes.copy(Memory.data(), Bytes.size());
      }
      Slot.Chunks.push_back({std::move(Memory), Bytes.size()});
      Slot.ChunkBytes += Slot.Chunks.back().Memory.size();
      return;
    }
    if (!Slot.SpillFailed && Spill(Slot, Bytes)) return;
    Slot.SpillFailed = true;
    std::unique_lock Lock(FMutex);
    while (!Slot.IsHead) {
      Lock.unlock();
      ThrowIfStopped();
      Lock.lock();
      ++FWaiters;
      FChanged.wait_for(Lock, PollInterval);
      --FWaiters;
    }
  }
  if (!Slot.Chunks.empty() || Slot.SpillFd >= 0) WriteHeld(Slot);
  WriteOut(Bytes);
}

void TOrderedOutput::Recycle(std::string Memory) {
  // Kept while what is held and what is kept for reuse stay within the budget.
  if (FBuffered + FFreeBytes + Memory.size() > FMemoryBudget) return;
  FFreeBytes += Memory.size();
  FFreeChunks.push_back(std::move(Memory));
}

void TOrderedOutput::Finish(std::size_t File, TFileStatus Status, std::vector<std::string> Messages,
                            bool WasInterrupted) {
  TSlot& Slot = SlotOf(File);
  std::unique_lock Lock(FMutex);
  Slot.Status = Status;
  Slot.Messages = std::move(Messages);
  Slot.Interrupted = WasInterrupted;
  ++FFinished;
  // The head file retires itself, so that the next file can write straight on, and writes
  // out the files behind it that have finished meanwhile: no other thread has to be woken
  // for them. A file that finishes behind the head waits for that.
  if (!Slot.IsHead || WasInterrupted || FHalted || Interrupted()) {
    Slot.Finished = true;
    if (Slot.IsHead) Tell();
    return;
  }
  TSlot Taken = std::move(Slot);
  Slot = TSlot{};
  Lock.unlock();
  Retire(Taken);
  WriteFinished();
}

void TOrderedOutput::Retire(TSlot& Taken) {
  try {
    WriteHeld(Taken);
  } catch (const TOutputFailed&) {
    // Kept in Error(); the messages and statuses still count.
  }
  for (const std::string& Line : Taken.Messages) std::fprintf(stderr, "qzscan: %s\n", Line.c_str());
  std::lock_guard Lock(FMutex);
  if (Taken.Status == TFileStatus::Failed) ++FFailed;
  if (Taken.Status == TFileStatus::MarkupErrors) FMarkupErrors = true;
  ++FHead;
  if (Taken.Interrupted) FHalted = true;
  if (FHead < FFiles) SlotOf(FHead).IsHead = true;
  if (FHead >= FFiles || FHalted) Tell();
  if (FWaiters > 0) FChanged.notify_all();
}

void TOrderedOutput::Tell() {
  ++FNews;
  FNewsCame.notify_all();
}

void TOrderedOutput::Notify() {
  std::lock_guard Lock(FMutex);
  Tell();
}

std::size_t TOrderedOutput::News() const {
  std::lock_guard Lock(FMutex);
  return FNews;
}

void TOrderedOutput::WaitForNews(std::size_t Seen, std::chrono::milliseconds Timeout) {
  std::unique_lock Lock(FMutex);
  FNewsCame.wait_for(Lock, Timeout, [&] { return FNews != Seen; });
}

void TOrderedOutput::WriteFinished() {
  for (;;) {
    TSlot Taken;
    {
      std::lock_guard Lock(FMutex);
      if (FHalted || FHead >= FFiles) return;
      TSlot& Slot = SlotOf(FHead);
      if (!Slot.Finished) return;
      if (Interrupted() && !Slot.Interrupted) {
        FHalted = true;
        return;
      }
      Taken = std::move(Slot);
      Slot = TSlot{};
    }
    Retire(Taken);
  }
}

std::size_t TOrderedOutput::FilesWritten() const {
  std::lock_guard Lock(FMutex);
  return FHead;
}

std::size_t TOrderedOutput::FilesFinished() const {
  std::lock_guard Lock(FMutex);
  return FFinished;
}

int TOrderedOutput::Error() const {
  std::lock_guard Lock(FMutex);
  return FError;
}

} // namespace qzscan
