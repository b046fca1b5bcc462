#pragma once

// A progress line on stderr while many files are scanned: files done, bytes, rate. Shown
// only when stderr is a terminal and stdout is not (the line would break up the output on
// the same screen), and only once a run has lasted long enough to need it.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace qzscan {

class TProgress {
public:
  TProgress(std::size_t Files, bool Enabled) noexcept;
  void Update(std::size_t FilesDone, std::uint64_t Bytes);
  // Removes the line, if one was shown.
  void Clear();

  [[nodiscard]] static bool WantedFor(std::size_t Files) noexcept;

private:
  using TClock = std::chrono::steady_clock;
  std::size_t FFiles;
  bool FEnabled;
  bool FShown = false;
  TClock::time_point FStart;
  TClock::time_point FNextUpdate;
};

} // namespace qzscan
