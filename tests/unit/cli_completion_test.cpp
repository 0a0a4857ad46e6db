#include <gtest/gtest.h>

#include "cli_test_tree.h"

namespace tavori::cli {
namespace {

using testtree::joined;
using testtree::Outcome;
using testtree::run;
using testtree::TestTree;

TEST(CliCompletion, CommandListsOneSubcommandPerShell) {
  const std::string expected =
      "Generate the autocompletion script for tavori-cli for the specified shell.\n"
      "See each sub-command's help for details on how to use the generated script.\n"
      "\n"
      "Usage:\n"
      "  tavori-cli completion [command]\n"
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
      "Use \"tavori-cli completion [command] --help\" for more information about a command.\n";
  for (auto args : {std::vector<std::string>{"completion"}, {"completion", "foo"}}) {
    TestTree tree;
    Outcome result = run(tree.root, args);
    EXPECT_FALSE(result.error.has_value());
    EXPECT_EQ(result.out, expected);
  }
}

struct ScriptCase {
  std::vector<std::string> args;
  std::string request;                 // the completion request the script makes
  std::vector<std::string> fragments;  // more text the script must hold
};

TEST(CliCompletion, ScriptsAskTheProgramForCandidates) {
  const ScriptCase cases[] = {
      {{"completion", "bash"},
       "\"${words[0]}\" __complete \"${words[@]:1:cword-1}\" \"$cur\"",
       {"complete -o default -F __tavori_cli_complete tavori-cli\n"}},
      {{"completion", "bash", "--no-descriptions"}, "\"${words[0]}\" __completeNoDesc ", {}},
      {{"completion", "zsh"},
       "${words[1]} __complete ",
       {"#compdef tavori-cli\n", "compdef __tavori_cli_complete tavori-cli\n"}},
      {{"completion", "fish"},
       "command $tokens[1] __complete $tokens[2..-1] \"$current\"",
       {"complete -c tavori-cli -n '__tavori_cli_wants_files' -F\n"}},
      {{"completion", "powershell", "--no-descriptions"},
       "& $program __completeNoDesc @words $current",
       {"Register-ArgumentCompleter -Native -CommandName 'tavori-cli'"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args));
    TestTree tree;
    Outcome result = run(tree.root, c.args);
    EXPECT_FALSE(result.error.has_value());
    EXPECT_NE(result.out.find(c.request), std::string::npos);
    bool descriptions = c.request.find("NoDesc") == std::string::npos;
    EXPECT_EQ(result.out.find(descriptions ? "__completeNoDesc" : "__complete "),
              std::string::npos);
    for (const auto& fragment : c.fragments) {
      EXPECT_NE(result.out.find(fragment), std::string::npos) << fragment;
    }
  }
}

TEST(CliCompletion, ShellSubcommandsTakeNoArgumentsAndOfferNoDescriptionsFlag) {
  TestTree tree;
  Outcome result = run(tree.root, {"completion", "fish", "extra"});
  ASSERT_TRUE(result.error.has_value());
  EXPECT_EQ(result.error->message, "unknown command \"extra\" for \"tavori-cli completion fish\"");
  Outcome help = run(tree.root, {"completion", "fish", "-h"});
  EXPECT_TRUE(help.out.starts_with("Generate the autocompletion script for fish.\n"));
  EXPECT_TRUE(
      help.out.ends_with("Usage:\n"
                         "  tavori-cli completion fish [flags]\n"
                         "\n"
                         "Flags:\n"
                         "  -h, --help              help for fish\n"
                         "      --no-descriptions   disable completion descriptions\n"));
}

struct CompleteCase {
  std::vector<std::string> args;
  std::string out;
};

TEST(CliCompletion, RequestCommandAnswersCandidatesAndDirective) {
  const CompleteCase cases[] = {
      {{"__complete", "a"},
       "action\tAction Operations\naction-store\tAction Store Operations\n"
       "auth\tAuthenticate with Tavori\n:4\n"},
      {{"__completeNoDesc", "a"}, "action\naction-store\nauth\n:4\n"},
      {{"__complete", ""},
       "action\tAction Operations\naction-store\tAction Store Operations\n"
       "auth\tAuthenticate with Tavori\n"
       "completion\tGenerate the autocompletion script for the specified shell\n"
       "event\tevent domain\nhelp\tHelp about any command\nintegration\tIntegrations domain\n"
       "policy\tPolicies domain\nrepo\tGit Repository Operations\nsecret\tSecrets domain\n"
       "workflow\tWorkflows domain\n:4\n"},
      {{"__complete", "_"}, ":4\n"},
      {{"__complete", "wf", ""},
       "execute\texecute an existing workflow\nlist\tlist workflows\n"
       "validate\tvalidate a workflow file\n:4\n"},
      {{"__complete", "workflow", "ls"}, "ls\tlist workflows\n:4\n"},
      {{"__complete", "wf", "foo", ""}, ":4\n"},
      {{"__complete", "-"},
       "--help\thelp for tavori-cli\n-h\thelp for tavori-cli\n"
       "--version\tPrint version and exit\n-v\tPrint version and exit\n:4\n"},
      {{"__complete", "wf", "execute", "--w"},
       "--workflow-name\tthe workflow to be executed\n:4\n"},
      {{"__complete", "wf", "execute", "-n", ""}, ":4\n"},
      {{"__complete", "wf", "execute", "-hv", ""}, ":4\n"},
      {{"__complete", "wf", "val", ""}, ":0\n"},
      {{"__complete", "wf", "val", "-s", "x"}, ":0\n"},
      {{"__complete", "wf", "val", "--schema=x"}, ":0\n"},
      {{"__complete", "help", "wo"}, "workflow\tWorkflows domain\n:4\n"},
      {{"__complete", "help", "wf", "e"}, "execute\texecute an existing workflow\n:4\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args));
    TestTree tree;
    Outcome result = run(tree.root, c.args);
    EXPECT_FALSE(result.error.has_value());
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.out);
  }
}

}  // namespace
}  // namespace tavori::cli
