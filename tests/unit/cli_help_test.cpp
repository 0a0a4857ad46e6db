#include <gtest/gtest.h>

#include "cli_test_tree.h"

namespace tavori::cli {
namespace {

using testtree::joined;
using testtree::Outcome;
using testtree::run;
using testtree::TestTree;

constexpr std::string_view kRootHelp = R"(
Tavori CLI is a utility to communicate with tavorium services.
It runs and manages workflows, actions, policies, secrets and integrations on the Tavori platform.

Usage:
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

// The hidden subcommand neither shows nor widens the name column.
constexpr std::string_view kWorkflowHelp =
    R"(Tavori Workflows are a series of tavori actions (possibly requiring a user interaction).

Usage:
  tavori-cli workflow [flags]
  tavori-cli workflow [command]

Aliases:
  workflow, wf

Available Commands:
  execute     execute an existing workflow
  list        list workflows
  validate    validate a workflow file

Flags:
  -h, --help   help for workflow

Use "tavori-cli workflow [command] --help" for more information about a command.
)";

constexpr std::string_view kExecuteHelp =
    R"(execute an existing workflow in a non interactive mode,
All interactive variables should be pre-provided in the form of --var key=value...

Usage:
  tavori-cli workflow execute [flags]

Flags:
  -h, --help                   help for execute
  -v, --var strings            variables to be passed to the workflow, format: key=value
  -n, --workflow-name string   the workflow to be executed
)";

constexpr std::string_view kValidateHelp = R"(validate a workflow file

Usage:
  tavori-cli workflow validate <file> [flags]

Aliases:
  validate, val

Flags:
  -h, --help            help for validate
  -s, --schema string   schema file
)";

TEST(CliHelp, ExactLayouts) {
  TestTree tree;
  run(tree.root, {});  // adds the default commands
  EXPECT_EQ(tree.root.helpText(), kRootHelp);
  EXPECT_EQ(tree.workflow.helpText(), kWorkflowHelp);
  EXPECT_EQ(tree.workflowExecute.helpText(), kExecuteHelp);
  EXPECT_EQ(tree.workflowValidate.helpText(), kValidateHelp);
}

TEST(CliHelp, FlagTableNotesDefaultsAndAlignsUsageLines) {
  Command probe;
  probe.use = "probe <name>";
  probe.handler = [](Command&, const std::vector<std::string>&) {};
  probe.addFlag({.name = "level", .defaultValue = "in\"fo", .usage = "logging level"});
  probe.addFlag({.name = "on",
                 .shorthand = 'o',
                 .type = FlagType::Bool,
                 .defaultValue = "true",
                 .usage = "switch"});
  probe.addFlag({.name = "off", .type = FlagType::Bool, .defaultValue = "false", .usage = ""});
  probe.addFlag({.name = "path", .shorthand = 'p', .usage = "read `file` from\nthe disk"});
  probe.addFlag({.name = "tags",
                 .shorthand = 't',
                 .type = FlagType::StringList,
                 .defaultValue = "[x,y]",
                 .usage = "tags"});
  probe.addFlag({.name = "zero", .shorthand = 'h', .type = FlagType::StringList, .usage = "z"});
  // Help yields -h to the command's own flag; an empty usage keeps its padding inside the table.
  EXPECT_EQ(probe.helpText(),
            "Usage:\n"
            "  probe <name> [flags]\n"
            "\n"
            "Flags:\n"
            "      --help           help for probe\n"
            "      --level string   logging level (default \"in\\\"fo\")\n"
            "      --off            \n"
            "  -o, --on             switch (default true)\n"
            "  -p, --path file      read file from\n"
            "                       the disk\n"
            "  -t, --tags strings   tags (default [x,y])\n"
            "  -h, --zero strings   z\n");
}

struct HelpCase {
  std::vector<std::string> args;
  Command TestTree::*shown;
};

TEST(CliHelp, HelpFlagAndHelpCommandPrintTheRightHelp) {
  const HelpCase cases[] = {
      {{"-h"}, &TestTree::root},
      {{"help"}, &TestTree::root},
      {{"help", "foo"}, &TestTree::root},
      {{"-v", "--help"}, &TestTree::root},
      {{"wf", "-h"}, &TestTree::workflow},
      {{"help", "workflow", "foo"}, &TestTree::workflow},
      {{"help", "wf", "execute"}, &TestTree::workflowExecute},
      {{"workflow", "execute", "--help", "extra"}, &TestTree::workflowExecute},
      {{"wf", "--help=true", "val"}, &TestTree::workflowValidate},
      {{"secret", "create", "-h"}, &TestTree::secretCreate},  // required flags not checked
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args));
    TestTree tree;
    Outcome result = run(tree.root, c.args);
    EXPECT_FALSE(result.error.has_value());
    EXPECT_EQ(result.out, (tree.*c.shown).helpText());
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(tree.calls.empty());
  }
}

TEST(CliHelp, HelpCommandHasItsOwnHelp) {
  TestTree tree;
  EXPECT_EQ(run(tree.root, {"help", "-h"}).out,
            "Help provides help for any command in the application.\n"
            "Simply type tavori-cli help [path to command] for full details.\n"
            "\n"
            "Usage:\n"
            "  tavori-cli help [command] [flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for help\n");
}

TEST(CliHelp, DispatchErrorShowsTheUsageBetweenTheLines) {
  TestTree tree;
  Outcome result = run(tree.root, {"foo"});
  std::string_view usage = kRootHelp.substr(kRootHelp.find("Usage:"));
  EXPECT_EQ(result.err,
            "Error: unknown command \"foo\" for \"tavori-cli\"\n" + std::string(usage) + "\n");
}

}  // namespace
}  // namespace tavori::cli
