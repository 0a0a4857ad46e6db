/*
 * Checks shell completion from both ends: the scripts that `completion <shell>` prints, and the
 * answers to the `__complete` and `__completeNoDesc` requests those scripts send back to the
 * program. An answer lists one candidate to a line, with a tab before any description, and closes
 * with a colon and a number, 4 or 0 in these cases. The earlier request test uses the tree as it
 * comes; the last one first hooks in suggestion callbacks through addSuggestions, so the two show
 * what the callbacks change.
 */
#include <gtest/gtest.h>

#include <utility>

#include "cli_test_tree.h"

namespace tavori::cli {
namespace {

using testtree::joined;
using testtree::Outcome;
using testtree::run;
using testtree::TestTree;

TEST(CliCompletion, CommandListsOneSubcommandPerShell) {
  const std::string expected =
      "Generate the autocompletion script for prog for the specified shell.\n"
      "See each sub-command's help for details on how to use the generated script.\n"
      "\n"
      "Usage:\n"
      "  prog completion [command]\n"
      "\n"
      "Available Commands:\n"
      "  bash        Generate the autocompletion script for bash\n"
      "  fish        Generate the autocompletion script for fish\n"
      "  powershell  Generate the autocompletion script for powershell\n"
      "  zsh         Generate the autocompletion script for zsh\n"
      "\n"
      "Flags:\n"
      "  -h, --help   help for completion\n"
      "\n"
      "Use \"prog completion [command] --help\" for more information about a command.\n";
  // An unknown shell name is no error here: `completion foo` prints the same help as `completion`
  // alone, with status 0 and nothing on the error stream.
  for (auto args : {std::vector<std::string>{"completion"}, {"completion", "foo"}}) {
    // A new tree for each run keeps the flags parsed in one case out of the next.
    TestTree tree;
    Outcome result = run(tree.root, args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
  }
}

// One script to generate. The request text also tells the test whether descriptions are expected,
// so it must contain "NoDesc" exactly when `args` has --no-descriptions.
struct ScriptCase {
  std::vector<std::string> args;
  std::string request;                 // the completion request the script makes
  std::vector<std::string> fragments;  // more text the script must hold
};

TEST(CliCompletion, ScriptsAskTheProgramForCandidates) {
  const ScriptCase cases[] = {
      {{"completion", "bash"},
       "\"${words[0]}\" __complete \"${words[@]:1:cword-1}\" \"$cur\"",
       {"complete -o default -F __prog_complete prog\n"}},
      {{"completion", "bash", "--no-descriptions"}, "\"${words[0]}\" __completeNoDesc ", {}},
      {{"completion", "zsh"},
       "${words[1]} __complete ",
       {"#compdef prog\n", "compdef __prog_complete prog\n"}},
      {{"completion", "fish"},
       "command $tokens[1] __complete $tokens[2..-1] \"$current\"",
       {"complete -c prog -f -a '(__prog_candidates)'\n"}},
      {{"completion", "powershell", "--no-descriptions"},
       "& $program __completeNoDesc @words $current",
       {"Register-ArgumentCompleter -Native -CommandName 'prog'"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args));
    TestTree tree;
    Outcome result = run(tree.root, c.args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find(c.request), std::string::npos);
    bool descriptions = c.request.find("NoDesc") == std::string::npos;
    // The script must not hold the other kind of request. The space in "__complete " matters:
    // without it the search would also match inside "__completeNoDesc" and fail for the scripts
    // made with --no-descriptions.
    EXPECT_EQ(result.out.find(descriptions ? "__completeNoDesc" : "__complete "),
              std::string::npos);
    for (const auto& fragment : c.fragments) {
      EXPECT_NE(result.out.find(fragment), std::string::npos) << fragment;
    }
  }
}

// Shell function names are made of the program's name with every other character as "_".
TEST(CliCompletion, ScriptFunctionsAreNamedAfterTheProgram) {
  // Only the function names are changed: "my-prog.v2" becomes "my_prog_v2" inside them, while the
  // command being registered keeps its dash and dot, since that is what the user types.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"bash", {"complete -o default -F __my_prog_v2_complete my-prog.v2\n"}},
      {"zsh", {"#compdef my-prog.v2\n", "compdef __my_prog_v2_complete my-prog.v2\n"}},
      {"fish", {"complete -c my-prog.v2 -f -a '(__my_prog_v2_candidates)'\n"}},
  };
  for (const auto& [shell, fragments] : cases) {
    SCOPED_TRACE(shell);
    // A root with nothing but a name is enough, as the completion command does not have to be
    // declared by the program.
    Command root{{.use = "my-prog.v2"}};
    Outcome result = run(root, {"completion", shell});
    EXPECT_EQ(result.status, 0);
    for (const auto& fragment : fragments) {
      EXPECT_NE(result.out.find(fragment), std::string::npos) << fragment;
    }
  }
}

TEST(CliCompletion, ShellSubcommandsTakeNoArgumentsAndOfferNoDescriptionsFlag) {
  TestTree tree;
  Outcome result = run(tree.root, {"completion", "fish", "extra"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  std::string line = "Error: unknown command \"extra\" for \"prog completion fish\"\n";
  // The error line is expected twice, before and after the usage text, and all of it on the error
  // stream.
  EXPECT_EQ(result.err, line + tree.at("prog completion fish").usageText() + "\n" + line);
  Outcome help = run(tree.root, {"completion", "fish", "-h"});
  EXPECT_TRUE(help.out.starts_with("Generate the autocompletion script for fish.\n"));
  // Comparing the end of the help pins the flag list, including the column alignment that the
  // longer --no-descriptions sets.
  EXPECT_TRUE(
      help.out.ends_with("Usage:\n"
                         "  prog completion fish [flags]\n"
                         "\n"
                         "Flags:\n"
                         "  -h, --help              help for fish\n"
                         "      --no-descriptions   disable completion descriptions\n"));
}

// A request and the whole output expected for it, closing line included.
struct CompleteCase {
  std::vector<std::string> args;
  std::string out;
};

TEST(CliCompletion, RequestCommandAnswersCandidatesAndDirective) {
  // `vg`, `ls` and `chk` are other names for veg, list and check. An empty word lists the main
  // names, but typing "ls" in full offers "ls" itself. After `-n` the next word is the flag's
  // value, so no names are offered; the same goes for `-hv`, whose last letter takes a value.
  // After `help`, the words are followed down the tree as a command path, so `help vg p` finds
  // pick. Arguments of chk close with :0 here, since nothing suggests any.
  const CompleteCase cases[] = {
      {{"__complete", "f"},
       "farm\tFarm tools\nfruit\tFruit operations\nfruit-basket\tFruit basket operations\n:4\n"},
      {{"__completeNoDesc", "f"}, "farm\nfruit\nfruit-basket\n:4\n"},
      {{"__complete", ""},
       "completion\tGenerate the autocompletion script for the specified shell\n"
       "farm\tFarm tools\nfruit\tFruit operations\nfruit-basket\tFruit basket operations\n"
       "help\tHelp about any command\nherb\tHerbs domain\nveg\tVegetables domain\n:4\n"},
      {{"__complete", "_"}, ":4\n"},
      {{"__complete", "vg", ""},
       "check\tcheck a vegetable file\nlist\tlist vegetables\npick\tpick a vegetable\n:4\n"},
      {{"__complete", "veg", "ls"}, "ls\tlist vegetables\n:4\n"},
      {{"__complete", "vg", "foo", ""}, ":4\n"},
      {{"__complete", "-"},
       "--help\thelp for prog\n-h\thelp for prog\n"
       "--version\tPrint version and exit\n-v\tPrint version and exit\n:4\n"},
      {{"__complete", "vg", "pick", "--c"}, "--crop-name\tthe crop to be picked\n:4\n"},
      {{"__complete", "vg", "pick", "-n", ""}, ":4\n"},
      {{"__complete", "vg", "pick", "-hv", ""}, ":4\n"},
      {{"__complete", "vg", "chk", ""}, ":0\n"},
      {{"__complete", "vg", "chk", "-s", "x"}, ":0\n"},
      {{"__complete", "vg", "chk", "--schema=x"}, ":0\n"},
      {{"__complete", "help", "ve"}, "veg\tVegetables domain\n:4\n"},
      {{"__complete", "help", "vg", "p"}, "pick\tpick a vegetable\n:4\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args));
    TestTree tree;
    Outcome result = run(tree.root, c.args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.out);
    // Completing a command line must not run the command it names.
    EXPECT_TRUE(tree.calls.empty());
  }
}

// Suggestions set on the tree: crops for `veg pick --crop-name` (described by the --var values
// typed before it), and plants for the arguments of `veg check` (takes one) and `veg list`.
void addSuggestions(TestTree& tree) {
  tree.vegPick.flags().at("crop-name").declared.suggest = [](const Command& command) {
    // The joined values go into carrot's description, which lets the test see what had been parsed
    // when the callback ran. With no --var the join is empty, leaving "root " with its trailing
    // space in the expected answers.
    std::string vars = joined(command.getStringList("var").value_or(std::vector<std::string>{}));
    // Two names are unusable on purpose: a tab would read as the start of the description, and a
    // newline would split the candidate over two lines.
    return std::vector<Candidate>{
        {"carrot", "root " + vars}, {"cabbage", ""}, {"bad\tname", ""}, {"leek\n", ""}};
  };
  auto plants = [](const Command&) {
    // A description may span lines, but the answer has one line for a candidate, so "bulb" is all
    // that is expected of onion's.
    return std::vector<Candidate>{{"onion", "bulb\nsecond line"}, {"garlic", ""}};
  };
  // Both commands share one callback that ignores what was typed, so differences in their answers
  // come from the completion code: after "onion", check offers nothing because it takes one
  // argument, while list still offers garlic.
  tree.vegCheck.suggestArgs = plants;
  tree.vegList.suggestArgs = plants;
}

TEST(CliCompletion, SuggestionsCompleteFlagValuesAndArguments) {
  // The callbacks return their full lists whatever the word, so the filtering seen here happens
  // outside them: "ca" keeps carrot and cabbage, "car" keeps carrot, and "x" keeps none. An
  // unknown flag such as --bogus leaves no candidates at all. With its callback set, chk closes
  // with :4 instead of :0 for its argument, but the value of its -s flag, which has no callback,
  // still gets :0.
  const CompleteCase cases[] = {
      // Filtered by the word typed; names that would break the answer's lines are left out.
      {{"__complete", "vg", "pick", "-n", ""}, "carrot\troot \ncabbage\n:4\n"},
      {{"__complete", "vg", "pick", "-n", "ca"}, "carrot\troot \ncabbage\n:4\n"},
      {{"__complete", "vg", "pick", "--crop-name", "car"}, "carrot\troot \n:4\n"},
      {{"__complete", "vg", "pick", "-n", "x"}, ":4\n"},
      {{"__completeNoDesc", "vg", "pick", "-n", ""}, "carrot\ncabbage\n:4\n"},
      // "--name=value" keeps its flag part.
      {{"__complete", "vg", "pick", "--crop-name=c"},
       "--crop-name=carrot\troot \n--crop-name=cabbage\n:4\n"},
      // The flags typed before are parsed for the suggestion to read.
      {{"__complete", "vg", "pick", "-v", "a=1", "--var=b=2", "-n", "car"},
       "carrot\troot a=1|b=2\n:4\n"},
      // A name is expected: no file names, even for a command that takes files.
      {{"__complete", "vg", "chk", ""}, "onion\tbulb\ngarlic\n:4\n"},
      {{"__complete", "vg", "chk", "g"}, "garlic\n:4\n"},
      {{"__complete", "vg", "chk", "onion", ""}, ":4\n"},
      {{"__complete", "vg", "chk", "-s", "x"}, ":0\n"},
      // Names already given are not offered again.
      {{"__complete", "vg", "ls", "onion", ""}, "garlic\n:4\n"},
      {{"__complete", "vg", "ls", "--bogus", ""}, ":4\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args));
    TestTree tree;
    // Needed for each case, as the callbacks belong to the tree just built, and before the run
    // that reads them.
    addSuggestions(tree);
    Outcome result = run(tree.root, c.args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.out);
    EXPECT_TRUE(tree.calls.empty());
  }
}

}  // namespace
}  // namespace tavori::cli
