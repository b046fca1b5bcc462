#pragma once

// A run over all inputs: scanning threads take the files in order, each with its own
// session and format, and their output reaches stdout in the order of the files
// (OrderedOutput.h). The calling thread coordinates: it writes out finished files, shows the
// progress line, and on SIGINT or a failed output wakes the scanning threads so that the run
// ends at once.

#include "InputList.h"
#include "Options.h"

#include <vector>

namespace qzscan {

inline constexpr int ExitClean = 0;
inline constexpr int ExitMarkupErrors = 1;
inline constexpr int ExitTrouble = 2; // bad usage, unreadable input, output not written
inline constexpr int ExitInterrupted = 130;

// The exit status of the run.
[[nodiscard]] int ScanAll(const TOptions& Options, const std::vector<TInput>& Inputs);

// One per processor this process may run on.
[[nodiscard]] unsigned DefaultJobs() noexcept;

} // namespace qzscan
