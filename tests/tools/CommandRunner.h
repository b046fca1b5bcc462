#pragma once

// Runs a program with arguments, its standard input from a file (or bytes), and collects its
// exit status, standard output and standard error.

#include <string>
#include <vector>

namespace qztest {

struct TRunResult {
  int Status = -1; // exit status; 128 + N when ended by signal N
  std::string Out;
  std::string Err;
};

struct TRunOptions {
  std::string StdinPath = "/dev/null";
  bool StdoutClosedPipe = false; // stdout is a pipe whose reading end is already closed
  std::string StdoutPath;        // stdout opened for writing from this path (/dev/full)
  // At least 0: stdout is a pipe that this process reads, 64 KiB at a time with a pause of
  // this many microseconds after each read, as a reader slower than the program would.
  int SlowReaderPauseMicros = -1;
  // stderr goes where stdout goes, into Out, sharing its file offset as `2>&1` does: what the
  // two streams write shows in the order it was written. Only with stdout to a file.
  bool ErrToOut = false;
};

// A scratch directory for the test program, removed at exit.
[[nodiscard]] const std::string& ScratchDir();
// Writes Bytes to a new file in the scratch directory; returns its path.
[[nodiscard]] std::string WriteScratchFile(const std::string& Name, const std::string& Bytes);

[[nodiscard]] TRunResult RunProgram(const std::string& Program,
                                    const std::vector<std::string>& Args,
                                    const TRunOptions& Options = {});

// Starts the program without waiting; WaitProgram collects it (killing it after TimeoutSeconds).
struct TRunning {
  int Pid = -1;
  std::string OutPath, ErrPath;
  int OutPipe = -1;    // the reading end of stdout, for a slow reader
  int PauseMicros = 0; // after each read of it
};
[[nodiscard]] TRunning StartProgram(const std::string& Program,
                                    const std::vector<std::string>& Args,
                                    const TRunOptions& Options = {});
[[nodiscard]] TRunResult WaitProgram(const TRunning& Running, int TimeoutSeconds = 30);

} // namespace qztest
