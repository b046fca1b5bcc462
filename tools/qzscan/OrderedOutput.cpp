#include "OrderedOutput.h"

#include "Interrupt.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <unistd.h>

namespace qzscan {

namespace {

constexpr auto PollInterval = std::chrono::milliseconds(50);
constexpr std::size_t HugePage = std::size_t{2} << 20;
// What a temporary file is read back in, when the system cannot send it on by itself.
constexpr std::size_t ReadBackSize = std::size_t{1} << 20;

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
                               std::size_t MemoryBudget, std::size_t Buffers, std::size_t ChunkSize)
    : FFd(Fd), FFiles(Files), FDirect(*this), FChunkSize(ChunkSize > 0 ? ChunkSize : 1),
      FHoldChunks(MemoryBudget / FChunkSize), FPoolChunks(FHoldChunks + Buffers),
      FSlots(Window < 2 ? 2 : Window), FBuffersLeft(Buffers) {
  FSlots[0].IsHead = true;
  if (FPoolChunks == 0) return;
  // Aligned to huge pages, so that the kernel can back the pool with them; the pages are
  // faulted in as the chunks are first used, from the start of the pool on.
  const std::size_t Bytes = (FPoolChunks * FChunkSize + HugePage - 1) / HugePage * HugePage;
  void* Mapped = ::mmap(nullptr, Bytes + HugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (Mapped == MAP_FAILED) throw std::bad_alloc();
  char* const Start = static_cast<char*>(Mapped);
  const auto Address = reinterpret_cast<std::uintptr_t>(Start);
  char* const Aligned = Start + ((HugePage - Address % HugePage) % HugePage);
  if (Aligned > Start) ::munmap(Start, static_cast<std::size_t>(Aligned - Start));
  if (Aligned + Bytes < Start + Bytes + HugePage)
    ::munmap(Aligned + Bytes, static_cast<std::size_t>(Start + Bytes + HugePage - Aligned - Bytes));
  FPool = Aligned;
  FPoolMapped = Bytes;
#ifdef MADV_HUGEPAGE
  // Only memory that holds output is worth huge pages: the first touch of one can cost
  // milliseconds where the system has to find and clear it (under virtual machines), which a
  // pool of output buffers alone, a few hundred kilobytes, never wins back.
  if (FHoldChunks > 0) (void)::madvise(FPool, FPoolMapped, MADV_HUGEPAGE);
#endif
  FFreeChunks.reserve(FPoolChunks);
  for (std::size_t K = FPoolChunks; K-- > 0;) FFreeChunks.push_back(FPool + K * FChunkSize);
}

TOrderedOutput::~TOrderedOutput() {
  for (TSlot& S : FSlots)
    if (S.SpillFd >= 0) ::close(S.SpillFd);
  if (FPool != nullptr) ::munmap(FPool, FPoolMapped);
}

TOutputMemory TOrderedOutput::BufferMemory() {
  std::lock_guard Lock(FMutex);
  if (FBuffersLeft == 0 || FFreeChunks.empty()) throw std::bad_alloc();
  --FBuffersLeft;
  char* const Data = FFreeChunks.back();
  FFreeChunks.pop_back();
  return {Data, FChunkSize};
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
  // Whatever happens, the slot gives back its chunks and its temporary file.
  struct TRelease {
    TOrderedOutput& Owner;
    TSlot& Slot;
    ~TRelease() {
      {
        std::lock_guard Lock(Owner.FMutex);
        Owner.FHeld -= Slot.Chunks.size();
        for (const TChunk& Chunk : Slot.Chunks) Owner.FFreeChunks.push_back(Chunk.Data);
      }
      Slot.Chunks.clear();
      // Never written over, not even by the next file that spills: the pages a pipe took
      // from it by reference stay as they were sent, while the file's blocks are freed.
      if (Slot.SpillFd >= 0) ::close(Slot.SpillFd);
      Slot.SpillFd = -1;
      Slot.SpillBytes = 0;
    }
  } Release{*this, Slot};
  for (const TChunk& Chunk : Slot.Chunks) WriteOut(std::string_view(Chunk.Data, Chunk.Used));
  if (Slot.SpillFd >= 0) WriteSpilled(Slot);
}

void TOrderedOutput::WriteSpilled(TSlot& Slot) {
  {
    std::lock_guard Lock(FMutex);
    if (FError != 0) throw TOutputFailed();
  }
  // The kernel sends the bytes on from the temporary file itself, without a copy through this
  // process; where it cannot (a descriptor in append mode, an old system), they are read back.
  std::uint64_t Offset = 0;
  bool Sending = !FCannotSend;
  while (Offset < Slot.SpillBytes) {
    const auto Want =
        static_cast<std::size_t>(std::min<std::uint64_t>(Slot.SpillBytes - Offset, ReadBackSize));
    ssize_t N;
    if (Sending) {
      auto At = static_cast<off_t>(Offset);
      N = ::sendfile(FFd, Slot.SpillFd, &At, Want);
      if (N < 0 && (errno == EINVAL || errno == ENOSYS) && Offset == 0) {
        Sending = false;
        FCannotSend = true;
        continue;
      }
      if (N < 0 && errno != EINTR) {
        // Either side may have failed: the output's errors are those of a write.
        const int Error = errno;
        {
          std::lock_guard Lock(FMutex);
          if (FError == 0) FError = Error;
        }
        RequestStop();
        throw TOutputFailed();
      }
    } else {
      // Only the head file's output is written, by one thread at a time: the buffer is
      // shared, and its memory taken once.
      if (!FReadBack) FReadBack.reset(new char[ReadBackSize]);
      N = ::pread(Slot.SpillFd, FReadBack.get(), Want, static_cast<off_t>(Offset));
    }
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
    if (!Sending) WriteOut(std::string_view(FReadBack.get(), static_cast<std::size_t>(N)));
    Offset += static_cast<std::uint64_t>(N);
  }
}

bool TOrderedOutput::Spill(TSlot& Slot, std::string_view Bytes) {
  if (Slot.SpillFd < 0) {
    Slot.SpillFd = OpenSpillFile();
    if (Slot.SpillFd < 0) return false;
  }
  std::size_t Done = 0;
  while (Done < Bytes.size()) {
    const ssize_t N = ::pwrite(Slot.SpillFd, Bytes.data() + Done, Bytes.size() - Done,
                               static_cast<off_t>(Slot.SpillBytes + Done));
    if (N < 0 && errno == EINTR) {
      ThrowIfStopped();
      continue;
    }
    if (N <= 0) return false; // what was written past SpillBytes is never sent
    Done += static_cast<std::size_t>(N);
  }
  Slot.SpillBytes += Bytes.size();
  return true;
}

void TOrderedOutput::Write(std::size_t File, std::string_view Bytes) {
  Put(File, Bytes, nullptr);
}

void TOrderedOutput::Take(std::size_t File, TOutputMemory& Memory, std::size_t Used) {
  Put(File, std::string_view(Memory.Data, Used), &Memory);
}

std::string_view TOrderedOutput::Keep(TSlot& Slot, std::string_view Bytes) {
  // The room left in the last chunk first, then as many free chunks as it takes and there
  // are; the bytes are copied without the lock, the slot being this thread's alone.
  std::size_t Room = 0;
  if (!Slot.Chunks.empty()) Room = FChunkSize - Slot.Chunks.back().Used;
  const std::size_t First = Slot.Chunks.size();
  {
    std::lock_guard Lock(FMutex);
    while (Room < Bytes.size() && FHeld < FHoldChunks && !FFreeChunks.empty()) {
      Slot.Chunks.push_back({FFreeChunks.back(), 0});
      FFreeChunks.pop_back();
      ++FHeld;
      Room += FChunkSize;
    }
  }
  std::size_t K = First > 0 ? First - 1 : 0;
  while (!Bytes.empty() && K < Slot.Chunks.size()) {
    TChunk& Chunk = Slot.Chunks[K++];
    const std::size_t N = std::min(Bytes.size(), FChunkSize - Chunk.Used);
    Bytes.copy(Chunk.Data + Chunk.Used, N);
    Chunk.Used += N;
    Bytes.remove_prefix(N);
  }
  return Bytes;
}

void TOrderedOutput::Put(std::size_t File, std::string_view Bytes, TOutputMemory* Memory) {
  TSlot& Slot = SlotOf(File);
  bool Head = false;
  {
    std::lock_guard Lock(FMutex);
    Head = Slot.IsHead;
    // Once a slot has spilled, all its later output follows in the file.
    if (!Head && Slot.SpillFd < 0 && Memory != nullptr && InPool(*Memory) && FHeld < FHoldChunks &&
        !FFreeChunks.empty()) {
      // The bytes stay where they are, and the buffer goes on in a free chunk.
      Slot.Chunks.push_back({Memory->Data, Bytes.size()});
      Memory->Data = FFreeChunks.back();
      FFreeChunks.pop_back();
      ++FHeld;
      return;
    }
  }
  if (!Head) {
    if (Slot.SpillFd < 0) Bytes = Keep(Slot, Bytes);
    if (Bytes.empty()) return;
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

void TOrderedOutput::Messages(std::size_t File, std::vector<std::string>& Lines) {
  TSlot& Slot = SlotOf(File);
  {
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
  for (const std::string& Line : Lines) std::fprintf(stderr, "qzscan: %s\n", Line.c_str());
  Lines.clear();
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
