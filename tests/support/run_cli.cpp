/*
 * Builds a child's environment from nothing and runs the test binaries in it through runBinary,
 * which turns a failed start or a timeout into a test failure without throwing. runCli and
 * runChannelDriver differ only in binary and time limit; expectRun compares a whole run with what
 * the caller expects.
 */
#include "run_cli.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tavori::rig {

CliEnv::CliEnv(const TempHome& home) {
  const char* path = std::getenv("PATH");
  vars_["PATH"] = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  vars_["HOME"] = home.path().string();
}

CliEnv::CliEnv(const TempHome& home, const NatsServer& server) : CliEnv(home) {
  vars_["NATS_URL"] = server.url();
}

// Replaces a value already there, PATH and HOME included; returning the object lets calls be
// chained.
CliEnv& CliEnv::set(const std::string& name, const std::string& value) {
  vars_[name] = value;
  return *this;
}

CliEnv& CliEnv::unset(const std::string& name) {
  vars_.erase(name);
  return *this;
}

namespace {

CliResult runBinary(const std::string& binary, const std::vector<std::string>& args,
                    const CliEnv& env, std::chrono::milliseconds timeout) {
  Result<ProcessResult> run = runProcess({binary, args, env.vars()}, timeout);
  // With no process there is no output: the caller gets empty strings and status -1, and goes on.
  if (!run) {
    ADD_FAILURE() << run.error().message;
    return {};
  }
  if (run->timedOut) {
    ADD_FAILURE() << commandLine(args, binary) << " did not finish within " << timeout.count()
                  << " ms and was killed";
  }
  return {std::move(run->out), std::move(run->err), run->status};
}

}  // namespace

CliResult runCli(const std::vector<std::string>& args, const CliEnv& env,
                 std::chrono::milliseconds timeout) {
  return runBinary(TAVORI_CLI_BINARY, args, env, timeout);
}

CliResult runChannelDriver(const std::vector<std::string>& args, const CliEnv& env) {
  return runBinary(TAVORI_CHANNEL_DRIVER, args, env, kCliTimeout);
}

void expectRun(const std::vector<std::string>& args, const CliEnv& env, const std::string& out,
               const std::string& err, int status, std::source_location caller) {
  ::testing::ScopedTrace trace(caller.file_name(), static_cast<int>(caller.line()),
                               commandLine(args));
  // The trace is still in scope here, so a failure reported inside runBinary names the caller's
  // line too.
  CliResult run = runCli(args, env);
  EXPECT_EQ(run.out, out);
  EXPECT_EQ(run.err, err);
  EXPECT_EQ(run.status, status);
}

std::string commandLine(const std::vector<std::string>& args, const std::string& program) {
  std::string line = program;
  // Joined without quoting, for messages only: the one argument "a b" looks like two.
  for (const std::string& arg : args) line += " " + arg;
  return line;
}

// With text "x" and usage "u\n" this gives "Error: x\nu\n\nError: x\n": the blank line comes from
// the usage's own line break.
std::string dispatchError(const std::string& text, const std::string& usage) {
  return "Error: " + text + "\n" + usage + "\nError: " + text + "\n";
}

}  // namespace tavori::rig
