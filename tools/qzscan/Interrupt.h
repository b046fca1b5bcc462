#pragma once

// SIGINT ends the run cleanly: the handler only records it; the scan checks the record at
// every event and between files and then throws TInterrupted. SIGPIPE is ignored, so that a
// closed output pipe shows as a failed write.

#include <exception>

namespace qzscan {

class TInterrupted : public std::exception {
public:
  [[nodiscard]] const char* what() const noexcept override { return "interrupted"; }
};

void InstallSignalHandlers();
[[nodiscard]] bool Interrupted() noexcept;
inline void ThrowIfInterrupted() {
  if (Interrupted()) throw TInterrupted();
}

} // namespace qzscan
