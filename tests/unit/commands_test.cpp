// The commands run in-process: their failures come back as a status and the text they would
// show, and nothing ends the test program. Only failures found before anything is sent are
// here; what crosses the wire is tested against the real binary and a real server.

#include "commands/commands.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "captured_streams.h"
#include "cli/command.h"
#include "commands/root.h"
#include "temp_files.h"

namespace tavori::commands {
namespace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs in a home of its own, with no server to be found: a test that reached the network
// would fail with a connection error instead of its own.
class CommandsInProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("HOME");
    oldHome_ = old ? old : "";
    ::setenv("HOME", home_.path().c_str(), 1);
  }
  void TearDown() override { ::setenv("HOME", oldHome_.c_str(), 1); }

  static Outcome runCommand(const std::vector<std::string>& args) {
    rig::CapturedStreams captured;
    int status = run(args, captured.streams());
    return {status, captured.out(), captured.err()};
  }

  rig::TempDir home_;
  std::string oldHome_;
};

TEST_F(CommandsInProcess, FailuresFoundBeforeSendingComeBackAsValues) {
  const std::string missing = home_.path().string() + "/missing.yaml";
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } cases[] = {
      {{"workflow", "execute", "-n", "deploy", "-v", "novalue"},
       "[ERROR] Invalid variable: novalue, should be in format key=value\n",
       ""},
      {{"wf", "execute", "-n", "deploy", "-v", "a=1", "-v", "a=2"},
       "[ERROR] Duplicate variable: a\n",
       ""},
      {{"workflow", "upload", missing}, missing + " is not a file\n", ""},
      {{"workflow", "validate", missing}, missing + " is not a file\n", ""},
      {{"action", "execute", "-s", "store", "-a", "act", "-j", "{"},
       "",
       "Error: unexpected end of JSON input\n"},
      // Signed out: the address is needed before anything is sent.
      {{"repo", "sync", "https://example.com/r.git"},
       "",
       "Error: auth file not found. please authenticate\n"},
      {{"secret", "list"},
       "",
       "Error: could not connect. please authenticate with:\n\ntavori-cli auth\n"},
      // Without --username, launch names the signed-in user, and there is none.
      {{"workflow", "launch", "-n", "deploy"},
       "Error getting username: auth file not found. please authenticate\n",
       ""},
  };
  for (const Case& c : cases) {
    Outcome outcome = runCommand(c.args);
    EXPECT_EQ(outcome.status, 1) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(outcome.out, c.out) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(outcome.err, c.err) << c.args[0] << " " << c.args[1];
  }
}

TEST_F(CommandsInProcess, AGroupAloneReportsTheMissingSubcommandWithItsHelp) {
  Outcome outcome = runCommand({"secret"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(outcome.out.starts_with("Error: no subcommand provided\nSecrets allows you"))
      << outcome.out;
  EXPECT_NE(outcome.out.find("\nUsage:\n  tavori-cli secret [flags]\n"), std::string::npos);
  EXPECT_EQ(outcome.err, "");
}

// Each run builds a tree of its own: flags given to one run are not seen by the next, and the
// default commands are not added twice.
TEST_F(CommandsInProcess, EachRunStartsFromAFreshTree) {
  Outcome version = runCommand({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "Version: 0.8.0\n");
  Outcome help = runCommand({});
  Outcome again = runCommand({});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, again.out);
  EXPECT_NE(help.out.find("\n  completion "), std::string::npos);
  EXPECT_EQ(help.out.find("\n  completion ", help.out.find("\n  completion ") + 1),
            std::string::npos);
}

// A command line builds only the leaves of the command it names; what it prints and its status
// are those of the whole tree: help at every level, the errors and their usage, completion.
TEST_F(CommandsInProcess, TheTreeOfACommandLineAnswersAsTheWholeTree) {
  const std::vector<std::vector<std::string>> lines = {
      {},
      {"--help"},
      {"-v"},
      {"--bogus"},
      {"bogus"},
      {""},
      {"--", "secret", "list"},
      {"help"},
      {"help", "secret", "list"},
      {"help", "wf", "execute"},
      {"secret"},
      {"sec", "--help"},
      {"secret", "bogus"},
      {"secret", "list", "--help"},
      {"secret", "ls", "extra"},
      {"secret", "create", "--bogus"},
      {"wf", "upload", "--help"},
      {"action-store", "add"},
      {"as", "rm", "--help"},
      {"auth", "--help"},
      {"-v", "secret"},
      {"--help", "policy", "create"},
      {"completion", "bash", "--help"},
      {"__complete", ""},
      {"__complete", "secret", ""},
      {"__complete", "sec", ""},
      {"__complete", "help", "secret", ""},
      {"help", "bogus", "secret"},
      {"__complete", "wf", "execute", "--"},
      {"__completeNoDesc", "int", ""},
  };
  for (const std::vector<std::string>& args : lines) {
    std::string line;
    for (const std::string& arg : args) line += "[" + arg + "]";
    Outcome byName = runCommand(args);
    rig::CapturedStreams captured;
    int status = cli::execute(*buildTree(), args, captured.streams());
    EXPECT_EQ(byName.status, status) << line;
    EXPECT_EQ(byName.out, captured.out()) << line;
    EXPECT_EQ(byName.err, captured.err()) << line;
  }
}

}  // namespace
}  // namespace tavori::commands
