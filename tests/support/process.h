#pragma once

// Child processes for the tests: started with an exact environment, output captured or sent to
// a file, every wait bounded, and stopped when their owner goes away.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "error.h"

namespace tavori::rig {

using Environment = std::map<std::string, std::string>;

struct Command {
  std::string program;  // a path, or a name looked up on PATH
  std::vector<std::string> args;
  Environment env;  // the child's whole environment: nothing is inherited
};

struct ProcessResult {
  std::string out;  // exact bytes
  std::string err;
  int status = -1;        // exit code, or 128 + the signal number when a signal ended it
  bool timedOut = false;  // killed because it outran its time limit
};

// Where a child's standard output or error goes: a pipe to this process, or a file (appended).
struct Redirect {
  std::optional<std::filesystem::path> file;
};

class Process {
 public:
  static Result<Process> start(const Command& command, const Redirect& out = {},
                               const Redirect& err = {});

  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();  // stops a child still running (see stop)

  pid_t pid() const { return pid_; }

  // The next line of the piped standard output, without its line break.
  Result<std::string> readLine(std::chrono::milliseconds timeout);

  // Reads the piped outputs to their end and waits for the exit; past the timeout the child is
  // killed and the result says so.
  ProcessResult collect(std::chrono::milliseconds timeout);

  // The exit status, or none if the child is still running after `timeout`.
  std::optional<int> wait(std::chrono::milliseconds timeout);

  // SIGTERM, then SIGKILL if the child has not exited within `grace`; returns the status.
  int stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

 private:
  Process() = default;
  void release();

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::optional<int> status_;
  std::string outBuffer_;
};

// A command's argument and environment vectors for execve, made before a fork (after it the
// child may only make system calls). Neither copied nor moved: the vectors point into it.
class ExecArguments {
 public:
  explicit ExecArguments(const Command& command);
  ExecArguments(const ExecArguments&) = delete;
  ExecArguments& operator=(const ExecArguments&) = delete;

  char** argv() { return argv_.data(); }
  char** envp() { return envp_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

// A wait status as the tests read it: the exit code, 128 + the signal's number, or -1.
int decodeStatus(int raw);

// Starts the command and collects its outputs and status.
Result<ProcessResult> runProcess(const Command& command, std::chrono::milliseconds timeout);

// The full path of an executable: `name` itself when it holds a '/', else the first match on
// PATH.
std::optional<std::string> findExecutable(const std::string& name);

}  // namespace tavori::rig
