/*
 * Compares help output byte for byte with literal texts, then checks which command's help a given
 * command line prints. The layouts are read straight from the commands' helpText; the later tests
 * go through a full run and compare the streams. The root's help includes commands that the first
 * dispatch adds, so a run has to come before its text is read.
 */
#include <gtest/gtest.h>

#include "cli_test_tree.h"

namespace tavori::cli {
namespace {

using testtree::joined;
using testtree::Outcome;
using testtree::run;
using testtree::TestTree;

// The long help's leading line break is kept; a name wider than the usual column widens it for
// every row; the framework's own commands are listed among the program's.
constexpr std::string_view kRootHelp = R"(
Prog is a small program to try a command framework with.
It picks, lists and checks fruit, vegetables and herbs.

Usage:
  prog [flags]
  prog [command]

Available Commands:
  completion   Generate the autocompletion script for the specified shell
  farm         Farm tools
  fruit        Fruit operations
  fruit-basket Fruit basket operations
  help         Help about any command
  herb         Herbs domain
  veg          Vegetables domain

Flags:
  -h, --help      help for prog
  -v, --version   Print version and exit

Use "prog [command] --help" for more information about a command.
)";

// The hidden subcommand neither shows nor widens the name column.
constexpr std::string_view kVegHelp =
    R"(Vegetables grow in rows of beds (possibly needing a gardener's care).

Usage:
  prog veg [flags]
  prog veg [command]

Aliases:
  veg, vg

Available Commands:
  check       check a vegetable file
  list        list vegetables
  pick        pick a vegetable

Flags:
  -h, --help   help for veg

Use "prog veg [command] --help" for more information about a command.
)";

// The flags are listed by name, not in the order declared: the tree adds `var` before `crop-name`.
// The list default "[]" counts as empty and gets no note. The long text ends with a line break of
// its own, yet just one blank line follows it.
constexpr std::string_view kPickHelp =
    R"(pick a vegetable without asking anything,
every choice is given in the form of --var key=value...

Usage:
  prog veg pick [flags]

Flags:
  -n, --crop-name string   the crop to be picked
  -h, --help               help for pick
  -v, --var strings        choices for the picking, format: key=value
)";

constexpr std::string_view kCheckHelp = R"(check a vegetable file

Usage:
  prog veg check <file> [flags]

Aliases:
  check, chk

Flags:
  -h, --help            help for check
  -s, --schema string   schema file
)";

// Only the root is dispatched, yet the texts of the subcommands must already show their -h flag.
TEST(CliHelp, ExactLayouts) {
  TestTree tree;
  EXPECT_EQ(run(tree.root, {}).status, 0);  // adds the default commands
  EXPECT_EQ(tree.root.helpText(), kRootHelp);
  EXPECT_EQ(tree.veg.helpText(), kVegHelp);
  EXPECT_EQ(tree.vegPick.helpText(), kPickHelp);
  EXPECT_EQ(tree.vegCheck.helpText(), kCheckHelp);
}

// A default is noted only when it says something: "true" and "[x,y]" appear, "false" and an unset
// one don't, and a string is quoted with its inner quote escaped. The word in backquotes replaces
// the type name, so `file` shows as "--path file". The widest left part, "      --level string",
// takes 20 characters, and three spaces put the usage at 23, which is also the indent of the
// second line of the path usage.
TEST(CliHelp, FlagTableNotesDefaultsAndAlignsUsageLines) {
  Command probe{{.use = "probe <name>", .handler = [](const Call&) -> Result<void> { return {}; }}};
  probe.addFlag({.name = "level", .defaultValue = "in\"fo", .usage = "logging level"});
  probe.addFlag({.name = "on",
                 .shorthand = 'o',
                 .type = FlagType::Bool,
                 .defaultValue = "true",
                 .usage = "switch"});
  // Added after `on` but listed before it, since the table is sorted by name.
  probe.addFlag({.name = "off", .type = FlagType::Bool, .defaultValue = "false", .usage = ""});
  probe.addFlag({.name = "path", .shorthand = 'p', .usage = "read `file` from\nthe disk"});
  probe.addFlag({.name = "tags",
                 .shorthand = 't',
                 .type = FlagType::StringList,
                 .defaultValue = "[x,y]",
                 .usage = "tags"});
  // Takes the letter h, so the help flag must appear with its long name only.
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

// `shown` is a full command path such as "prog veg pick", looked up in the tree after the run.
struct HelpCase {
  std::vector<std::string> args;
  std::string shown;  // the command path whose help is printed
};

// The help command follows its words as far as they name commands: "help veg foo" stops at veg,
// and "help foo" stays at the root. The help flag wins over other complaints, so pick shows its
// help despite the extra word it would otherwise refuse. Given before a subcommand's name, the
// flag belongs to that subcommand: "vg --help=true chk" shows the help of check.
TEST(CliHelp, HelpFlagAndHelpCommandPrintTheRightHelp) {
  const HelpCase cases[] = {
      {{"-h"}, "prog"},
      {{"help"}, "prog"},
      {{"help", "foo"}, "prog"},
      {{"-v", "--help"}, "prog"},
      {{"vg", "-h"}, "prog veg"},
      {{"help", "veg", "foo"}, "prog veg"},
      {{"help", "vg", "pick"}, "prog veg pick"},
      {{"veg", "pick", "--help", "extra"}, "prog veg pick"},
      {{"vg", "--help=true", "chk"}, "prog veg check"},
      {{"herb", "plant", "-h"}, "prog herb plant"},  // required flags not checked
      {{"veg", "internal-chores-task", "-h"}, "prog veg internal-chores-task"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args));
    TestTree tree;
    Outcome result = run(tree.root, c.args);
    EXPECT_EQ(result.status, 0);
    // Read after the run, so that the root's text includes the default commands in both places.
    EXPECT_EQ(result.out, tree.at(c.shown).helpText());
    EXPECT_EQ(result.err, "");
    // Asking for help must not run the command itself.
    EXPECT_TRUE(tree.calls.empty());
  }
}

// With -h the help command describes itself instead of printing the root's help, as it does when
// called alone.
TEST(CliHelp, HelpCommandHasItsOwnHelp) {
  TestTree tree;
  EXPECT_EQ(run(tree.root, {"help", "-h"}).out,
            "Help provides help for any command in the application.\n"
            "Simply type prog help [path to command] for full details.\n"
            "\n"
            "Usage:\n"
            "  prog help [command] [flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for help\n");
}

// The exact bytes on the error stream: the error, the usage, a blank line, the error again.
TEST(CliHelp, DispatchErrorShowsTheUsageBetweenTheLines) {
  TestTree tree;
  Outcome result = run(tree.root, {"foo"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  // Takes everything from the first "Usage:" on, dropping the long description. Using the literal
  // text instead of usageText() means that a change in the layout fails here, even where the
  // framework agrees with itself.
  std::string_view usage = kRootHelp.substr(kRootHelp.find("Usage:"));
  EXPECT_EQ(result.err, "Error: unknown command \"foo\" for \"prog\"\n" + std::string(usage) +
                            "\nError: unknown command \"foo\" for \"prog\"\n");
}

}  // namespace
}  // namespace tavori::cli
