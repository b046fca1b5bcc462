#include "Interrupt.h"

#include <atomic>
#include <csignal>

#include <pthread.h>

namespace qzscan {

namespace {

// Set in a signal handler and read by every thread: a lock-free atomic serves both.
std::atomic<bool> GInterrupted{false};
std::atomic<bool> GStopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int) {
  GInterrupted.store(true, std::memory_order_relaxed);
}

extern "C" void OnWake(int) {}

} // namespace

void InstallSignalHandlers() {
  struct sigaction Action {};
  Action.sa_handler = OnInterrupt;
  sigemptyset(&Action.sa_mask);
  // No SA_RESTART: a blocking read of a pipe or terminal returns EINTR and the run ends.
  Action.sa_flags = 0;
  sigaction(SIGINT, &Action, nullptr);

  struct sigaction Wake {};
  Wake.sa_handler = OnWake;
  sigemptyset(&Wake.sa_mask);
  Wake.sa_flags = 0;
  sigaction(SIGURG, &Wake, nullptr);

  struct sigaction Ignore {};
  Ignore.sa_handler = SIG_IGN;
  sigemptyset(&Ignore.sa_mask);
  sigaction(SIGPIPE, &Ignore, nullptr);
}

void BlockInterruptInThisThread() {
  sigset_t Set;
  sigemptyset(&Set);
  sigaddset(&Set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &Set, nullptr);
}

void WakeThread(pthread_t Thread) noexcept {
  pthread_kill(Thread, SIGURG);
}

bool Interrupted() noexcept {
  return GInterrupted.load(std::memory_order_relaxed);
}

void RequestStop() noexcept {
  GStopRequested.store(true, std::memory_order_relaxed);
}

bool StopRequested() noexcept {
  return GStopRequested.load(std::memory_order_relaxed);
}

} // namespace qzscan
