#pragma once

// Ending a run early. SIGINT ends it cleanly: the handler only records it; the scan checks
// the record at every event and between files and then throws TInterrupted. A failed output
// asks every scan to stop the same way (TStopped). SIGPIPE is ignored, so that a closed
// output pipe shows as a failed write.
//
// With several scanning threads, SIGINT goes to the main thread only (the others block it),
// and the main thread wakes a thread blocked in a read or a write with SIGURG, whose handler
// does nothing: the call returns EINTR and the thread looks at the records.

#include <exception>

#include <pthread.h>

namespace qzscan {

class TInterrupted : public std::exception {
public:
  [[nodiscard]] const char* what() const noexcept override { return "interrupted"; }
};

class TStopped : public std::exception {
public:
  [[nodiscard]] const char* what() const noexcept override { return "stopped"; }
};

void InstallSignalHandlers();
// For a scanning thread, before it starts: leaves SIGINT to the main thread.
void BlockInterruptInThisThread();
// Makes a blocking call of Thread return EINTR.
void WakeThread(pthread_t Thread) noexcept;

[[nodiscard]] bool Interrupted() noexcept;
void RequestStop() noexcept;
[[nodiscard]] bool StopRequested() noexcept;

inline void ThrowIfInterrupted() {
  if (Interrupted()) throw TInterrupted();
}
// TInterrupted after SIGINT, TStopped after RequestStop.
inline void ThrowIfStopped() {
  ThrowIfInterrupted();
  if (StopRequested()) throw TStopped();
}

} // namespace qzscan
