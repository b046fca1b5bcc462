/*
 * Spawns a child program with its three standard streams redirected, then collects what it wrote
 * and how it ended. Starting and waiting are separate steps joined by a TRunning, which carries
 * the pid, the output paths and, for a slow reader, the open pipe. Whoever starts a program has to
 * wait for it as well, since only the wait reaps the child and closes that pipe. Output files
 * share one scratch directory with the files tests write.
 */
#include "CommandRunner.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; passing it on gives the child our environment.
extern char** environ;

namespace qztest {

namespace {

// A file that cannot be opened reads as an empty string, not as an error; WaitProgram relies on
// this.
std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

struct TScratch {
  std::string Dir;
  TScratch() {
    std::string Template = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    Template += "/qzscan-test-XXXXXX";
    // mkdtemp overwrites the six X in place, so it needs the string's own writable buffer.
    if (::mkdtemp(Template.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    Dir = Template;
  }
  ~TScratch() {
    const std::string Command = "rm -rf '" + Dir + "'";
    if (std::system(Command.c_str()) != 0) {}
  }
};

// Numbers the runs, so that programs running side by side write to separate files: run1.out,
// run2.out and so on.
int Counter = 0;

} // namespace

const std::string& ScratchDir() {
  // Created by the first call and destroyed at exit, which removes the directory.
  static const TScratch Scratch;
  return Scratch.Dir;
}

std::string WriteScratchFile(const std::string& Name, const std::string& Bytes) {
  const std::string Path = ScratchDir() + "/" + Name;
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  if (!Out) throw std::runtime_error("cannot write " + Path);
  return Path;
}

TRunning StartProgram(const std::string& Program, const std::vector<std::string>& Args,
                      const TRunOptions& Options) {
  TRunning R;
  const std::string Stem = ScratchDir() + "/run" + std::to_string(++Counter);
  R.OutPath = Stem + ".out";
  R.ErrPath = Stem + ".err";

  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  // The child carries out these actions in the order they are added.
  posix_spawn_file_actions_addopen(&Actions, 0, Options.StdinPath.c_str(), O_RDONLY, 0);
  int Pipe[2] = {-1, -1};
  if (Options.StdoutClosedPipe) {
    if (::pipe(Pipe) != 0) throw std::runtime_error("pipe failed");
    // The read end is closed before the program starts, so that no write of it can succeed,
    // however soon it writes.
    ::close(Pipe[0]);
    Pipe[0] = -1;
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 1);
    posix_spawn_file_actions_addclose(&Actions, Pipe[1]);
  } else if (Options.SlowReaderPauseMicros >= 0) {
    // Close-on-exec keeps both original ends out of the child; the copy that dup2 makes on
    // descriptor 1 stays open.
    if (::pipe2(Pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // As large as a user may make it (fs.pipe-max-size, 1 MiB by default): the slower the
    // reader, the longer what the program wrote stays in the pipe.
    (void)::fcntl(Pipe[0], F_SETPIPE_SZ, 1 << 20);
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 1);
  } else if (!Options.StdoutPath.empty()) {
    // Without O_CREAT the path must already exist; OutPath is then never created.
    posix_spawn_file_actions_addopen(&Actions, 1, Options.StdoutPath.c_str(), O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_addopen(&Actions, 1, R.OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  posix_spawn_file_actions_addopen(&Actions, 2, R.ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // Has to follow the actions for stdout, as it copies whatever descriptor 1 is by then. The .err
  // file is still created, but stays empty.
  if (Options.ErrToOut) posix_spawn_file_actions_adddup2(&Actions, 1, 2);
  std::vector<char*> Argv;
  Argv.push_back(const_cast<char*>(Program.c_str()));
  for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  pid_t Pid = -1;
  // Returns the error number itself instead of setting errno, hence strerror(Error) below.
  const int Error = posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  if (Options.StdoutClosedPipe) {
    // Nobody reads: the program's writes fail with EPIPE.
    ::close(Pipe[1]);
  }
  if (Options.SlowReaderPauseMicros >= 0) {
    // Only the program holds the writing end: the reader sees the end of the output when it
    // ends.
    ::close(Pipe[1]);
    if (Error != 0) ::close(Pipe[0]);
    R.OutPipe = Pipe[0];
    R.PauseMicros = Options.SlowReaderPauseMicros;
  }
  if (Error != 0) throw std::runtime_error("cannot start " + Program + ": " + std::strerror(Error));
  R.Pid = Pid;
  return R;
}

TRunResult WaitProgram(const TRunning& Running, int TimeoutSeconds) {
  TRunResult Result;
  int WaitStatus = 0;
  // One deadline covers both the reading and the waiting.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TimeoutSeconds);
  if (Running.OutPipe >= 0) {
    // Read to the end of the output, slowly; a program that stops writing without ending is
    // ended by the timeout below.
    std::string Bytes(64 * 1024, '\0');
    for (;;) {
      const ssize_t N = ::read(Running.OutPipe, Bytes.data(), Bytes.size());
      if (N < 0 && errno == EINTR) continue;
      if (N <= 0) break;
      Result.Out.append(Bytes.data(), static_cast<std::size_t>(N));
      std::this_thread::sleep_for(std::chrono::microseconds(Running.PauseMicros));
      if (std::chrono::steady_clock::now() > Deadline) break;
    }
    ::close(Running.OutPipe);
  }
  for (;;) {
    // Asked before the deadline is checked, so a program that has already ended is never reported
    // as killed.
    const pid_t Done = ::waitpid(Running.Pid, &WaitStatus, WNOHANG);
    if (Done == Running.Pid) break;
    if (Done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
    if (std::chrono::steady_clock::now() > Deadline) {
      ::kill(Running.Pid, SIGKILL);
      ::waitpid(Running.Pid, &WaitStatus, 0);
      // Status stays -1, and Out holds only what came through a pipe.
      Result.Err = "(killed after the timeout)";
      return Result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Exit code 2 gives 2; an end by signal 11 gives 128 + 11 = 139.
  if (WIFEXITED(WaitStatus))
    Result.Status = WEXITSTATUS(WaitStatus);
  else if (WIFSIGNALED(WaitStatus))
    Result.Status = 128 + WTERMSIG(WaitStatus);
  // Empty when stdout went to StdoutPath or to the closed pipe.
  if (Running.OutPipe < 0) Result.Out = ReadFile(Running.OutPath);
  Result.Err = ReadFile(Running.ErrPath);
  return Result;
}

TRunResult RunProgram(const std::string& Program, const std::vector<std::string>& Args,
                      const TRunOptions& Options) {
  return WaitProgram(StartProgram(Program, Args, Options));
}

} // namespace qztest
