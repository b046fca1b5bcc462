#pragma once

// The inputs of a run, in order: the paths named on the command line and in file lists,
// folders walked with --recursive, and standard input when nothing is named and it is not a
// terminal.

#include "Options.h"

#include <string>
#include <vector>

namespace qzscan {

struct TInput {
  std::string Path;    // "-" is standard input
  std::string Problem; // why it cannot be read, found while listing; empty for none
};

struct TInputList {
  std::vector<TInput> Inputs;
  std::string Error;       // a file list or the arguments are not usable; nothing is scanned
  bool UsageError = false; // Error is about the command line
};

// Throws TInterrupted on SIGINT while reading a list from a pipe or terminal.
[[nodiscard]] TInputList ListInputs(const TOptions& Options);

} // namespace qzscan
