// The command shell as users meet it: help, version, groups and dispatch errors, through the
// real binary.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_cli.h"

namespace tavori::rig {
namespace {

// The usage text ends both the root help and the errors about unknown commands and flags, so both
// expectations are built from this one string.
const std::string kRootUsage = R"(Usage:
  tavori-cli [flags]
  tavori-cli [command]

Available Commands:
  action       Action Operations
  action-store Action Store Operations
  auth         Authenticate with Tavori
  completion   Generate the autocompletion script for the specified shell
  event        event domain
  help         Help about any command
  integration  Integrations domain
  policy       Policies domain
  repo         Git Repository Operations
  secret       Secrets domain
  workflow     Workflows domain

Flags:
  -h, --help      help for tavori-cli
  -v, --version   Print version and exit

Use "tavori-cli [command] --help" for more information about a command.
)";

// This is built from kRootUsage when the program starts. Globals of one source file are
// initialized from top to bottom, so it must stay below kRootUsage.
const std::string kRootHelp =
    "\nTavori CLI is a utility to communicate with tavorium services.\n"
    "It runs and manages workflows, actions, policies, secrets and integrations on the Tavori "
    "platform.\n\n" +
    kRootUsage;

// The alias wf prints this same text, with the full name workflow in it.
const std::string kWorkflowUsage = R"(Usage:
  tavori-cli workflow [flags]
  tavori-cli workflow [command]

Aliases:
  workflow, wf

Available Commands:
  delete      Delete an Tavori workflow
  describe    Describe a workflows schema
  execute     execute an existing workflow
  launch      launch an existing workflow (slack)
  list        list existing workflows
  upload      Upload a workflows schema
  validate    Validate a workflows schema

Flags:
  -h, --help   help for workflow

Use "tavori-cli workflow [command] --help" for more information about a command.
)";

// As with the root help, this must stay below the usage it is built from.
const std::string kWorkflowHelp =
    "Tavori Workflows are a series of tavori actions (possibly requiring a user interaction).\n\n" +
    kWorkflowUsage;

// One run of the client: its arguments, then the exact standard output, standard error and exit
// status expected.
struct Case {
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status;
};

TEST(ShellTest, HelpVersionGroupsAndDispatchErrors) {
  const std::string version = "Version: 0.8.0\n";
  const std::string noSubcommand = "Error: no subcommand provided\n";
  // A group without a known subcommand prints its error and help on standard output and still ends
  // with 1, while unknown commands and bad flags write to standard error. The rows also fix some
  // precedence: -h wins over -v, --version=false counts as no flag at all, names are matched by
  // case, and a word after -- is not taken as a command.
  const Case cases[] = {
      {{}, kRootHelp, "", 0},
      {{"-v"}, version, "", 0},
      {{"--version"}, version, "", 0},
      {{"--version=t"}, version, "", 0},
      {{"--version=false"}, kRootHelp, "", 0},
      {{"-v", "-h"}, kRootHelp, "", 0},
      {{"help"}, kRootHelp, "", 0},
      {{"help", "workflow"}, kWorkflowHelp, "", 0},
      // Asking for help is no failure, even about a command that does not exist.
      {{"help", "nope"}, kRootHelp, "", 0},
      {{"workflow", "--help"}, kWorkflowHelp, "", 0},
      {{"wf", "-h"}, kWorkflowHelp, "", 0},
      {{"workflow"}, noSubcommand + kWorkflowHelp, "", 1},
      {{"wf", "no-such-subcommand"}, noSubcommand + kWorkflowHelp, "", 1},
      {{"foo"}, "", dispatchError(R"(unknown command "foo" for "tavori-cli")", kRootUsage), 1},
      {{"--", "workflow"},
       "",
       dispatchError(R"(unknown command "workflow" for "tavori-cli")", kRootUsage),
       1},
      {{"Workflow"},
       "",
       dispatchError(R"(unknown command "Workflow" for "tavori-cli")", kRootUsage),
       1},
      {{"workflow", "-v"},
       "",
       dispatchError("unknown shorthand flag: 'v' in -v", kWorkflowUsage),
       1},
      {{"--bogus"}, "", dispatchError("unknown flag: --bogus", kRootUsage), 1},
      {{"---v"}, "", dispatchError("bad flag syntax: ---v", kRootUsage), 1},
      {{"--version=maybe"},
       "",
       dispatchError(R"(invalid argument "maybe" for "-v, --version" flag: strconv.ParseBool: )"
                     R"(parsing "maybe": invalid syntax)",
                     kRootUsage),
       1},
  };
  TempHome home;
  // The home is shared by the rows, but each run gets a new CliEnv.
  for (const Case& c : cases) expectRun(c.args, CliEnv(home), c.out, c.err, c.status);
}

TEST(ShellTest, HelpAndVersionLeaveNoStateBehind) {
  TempHome home;
  for (const char* arg : {"--help", "--version"}) {
    EXPECT_EQ(runCli({arg}, CliEnv(home)).status, 0);
  }
  // Neither run may create the client's state directory, so asking for help works without leaving
  // a trace.
  EXPECT_FALSE(std::filesystem::exists(home.tavoriDir()));
}

TEST(ShellTest, CompletionCommands) {
  TempHome home;
  CliResult help = runCli({"completion"}, CliEnv(home));
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with(
      "Generate the autocompletion script for tavori-cli for the specified shell.\n"))
      << help.out;
  // Each shell is asked for its script twice, with and without descriptions. The choice shows in
  // the hidden command that the script calls back: __completeNoDesc once --no-descriptions is
  // given.
  for (const char* shell : {"bash", "zsh", "fish", "powershell"}) {
    for (bool descriptions : {true, false}) {
      std::vector<std::string> args = {"completion", shell};
      if (!descriptions) args.push_back("--no-descriptions");
      CliResult script = runCli(args, CliEnv(home));
      EXPECT_EQ(script.status, 0) << shell;
      EXPECT_EQ(script.err, "") << shell;
      EXPECT_NE(script.out.find(descriptions ? "__complete" : "__completeNoDesc"),
                std::string::npos)
          << shell;
    }
  }
  // A shell without a script gets the help, as asking for it would.
  CliResult tcsh = runCli({"completion", "tcsh"}, CliEnv(home));
  // The expected text is the output of plain completion above, so the two stay equal whatever the
  // help says.
  EXPECT_EQ(tcsh.out, help.out);
  EXPECT_EQ(tcsh.err, "");
  EXPECT_EQ(tcsh.status, 0);
  // A known shell takes no further argument, and the error names the full command path down to the
  // shell.
  CliResult extra = runCli({"completion", "zsh", "extra"}, CliEnv(home));
  EXPECT_EQ(extra.status, 1);
  EXPECT_TRUE(
      extra.err.starts_with("Error: unknown command \"extra\" for \"tavori-cli completion zsh\"\n"))
      << extra.err;
}

}  // namespace
}  // namespace tavori::rig
