#include "Interrupt.h"

#include <csignal>

namespace qzscan {

namespace {

volatile std::sig_atomic_t GInterrupted = 0;

extern "C" void OnInterrupt(int) {
  GInterrupted = 1;
}

} // namespace

void InstallSignalHandlers() {
  struct sigaction Action {};
  Action.sa_handler = OnInterrupt;
  sigemptyset(&Action.sa_mask);
  // No SA_RESTART: a blocking read of a pipe or terminal returns EINTR and the run ends.
  Action.sa_flags = 0;
  sigaction(SIGINT, &Action, nullptr);

  struct sigaction Ignore {};
  Ignore.sa_handler = SIG_IGN;
  sigemptyset(&Ignore.sa_mask);
  sigaction(SIGPIPE, &Ignore, nullptr);
}

bool Interrupted() noexcept {
  return GInterrupted != 0;
}

} // namespace qzscan
