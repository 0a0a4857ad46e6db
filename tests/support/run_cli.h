#pragma once

// Runs the built tavori-cli as a subprocess, as a user would, with a clean environment.

#include <chrono>
#include <source_location>
#include <string>
#include <vector>

#include "nats_server.h"
#include "process.h"
#include "temp_home.h"

namespace tavori::rig {

// The environment of one run: PATH, HOME (and NATS_URL) to begin with, nothing inherited.
class CliEnv {
 public:
  explicit CliEnv(const TempHome& home);                   // PATH, HOME
  CliEnv(const TempHome& home, const NatsServer& server);  // PATH, HOME, NATS_URL

  CliEnv& set(const std::string& name, const std::string& value);
  CliEnv& unset(const std::string& name);
  const Environment& vars() const { return vars_; }

 private:
  Environment vars_;
};

struct CliResult {
  std::string out;  // exact bytes
  std::string err;
  int status = -1;  // exit code; 128 + signal number when a signal ended it
};

// Longer than every limit of the client's own (40 s for a reply).
inline constexpr std::chrono::seconds kCliTimeout{60};

// Runs TAVORI_CLI_BINARY with `args`. A run that outlasts `timeout` is killed and fails the
// test (status -1 or 137).
CliResult runCli(const std::vector<std::string>& args, const CliEnv& env,
                 std::chrono::milliseconds timeout = kCliTimeout);

// Runs TAVORI_CHANNEL_DRIVER, the request channel as a process of its own, the same way.
CliResult runChannelDriver(const std::vector<std::string>& args, const CliEnv& env);

// Runs TAVORI_CLI_BINARY with `args` and expects exactly `out`, `err` and `status`; a failure
// names the command line and the caller's line.
void expectRun(const std::vector<std::string>& args, const CliEnv& env, const std::string& out,
               const std::string& err, int status,
               std::source_location caller = std::source_location::current());

// A run's command line as typed ("tavori-cli workflow list"), to name it in failure messages.
std::string commandLine(const std::vector<std::string>& args,
                        const std::string& program = "tavori-cli");

// What a command line refused by the command framework writes on standard error: the error,
// the command's usage and a blank line, then the error again.
std::string dispatchError(const std::string& text, const std::string& usage);

}  // namespace tavori::rig
