/*
 * Redraws a single stderr line in place, with a steady-clock deadline limiting how often Update
 * draws and a flag telling Clear whether there is a line to erase.
 */
#include "Progress.h"

#include <cstdio>
#include <unistd.h>

namespace qzscan {

namespace {

constexpr auto FirstDelay = std::chrono::milliseconds(500);
constexpr auto Interval = std::chrono::milliseconds(200);

} // namespace

bool TProgress::WantedFor(std::size_t Files) noexcept {
  return Files > 1 && ::isatty(STDERR_FILENO) == 1 && ::isatty(STDOUT_FILENO) != 1;
}

TProgress::TProgress(std::size_t Files, bool Enabled) noexcept
    : FFiles(Files), FEnabled(Enabled), FStart(TClock::now()), FNextUpdate(FStart + FirstDelay) {}

void TProgress::Update(std::size_t FilesDone, std::uint64_t Bytes) {
  if (!FEnabled) return;
  const TClock::time_point Now = TClock::now();
  if (Now < FNextUpdate) return;
  // Counted from now, not from the missed deadline, so a long gap between calls brings no burst of
  // redraws.
  FNextUpdate = Now + Interval;
  const double Seconds = std::chrono::duration<double>(Now - FStart).count();
  const double Megabytes = static_cast<double>(Bytes) / 1e6;
  // The erase to the end of the line removes what a longer earlier text left behind.
  std::fprintf(stderr, "\rqzscan: %zu/%zu files, %.1f MB, %.1f MB/s\033[K", FilesDone, FFiles,
               Megabytes, Seconds > 0 ? Megabytes / Seconds : 0.0);
  FShown = true;
}

void TProgress::Clear() {
  if (!FShown) return;
  std::fputs("\r\033[K", stderr);
  FShown = false;
}

} // namespace qzscan
