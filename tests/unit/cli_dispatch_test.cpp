#include <gtest/gtest.h>

#include "cli_test_tree.h"

namespace tavori::cli {
namespace {

using testtree::joined;
using testtree::Outcome;
using testtree::run;
using testtree::TestTree;

struct DispatchCase {
  std::vector<std::string> args;
  std::string call;  // what the reached handler recorded
};

TEST(CliDispatch, FindsTheTargetAndItsPositionals) {
  const DispatchCase cases[] = {
      {{}, "tavori-cli []"},
      {{"wf", "ls"}, "tavori-cli workflow list []"},
      {{"workflow", "execute", "-n", "deploy"}, "tavori-cli workflow execute []"},
      // A group takes a word naming none of its subcommands as a positional argument.
      {{"workflow", "foo", "list"}, "tavori-cli workflow [foo|list]"},
      {{"workflow", "list", "a", "--output", "json", "b"}, "tavori-cli workflow list [a|b]"},
      // Flags before the subcommand's name belong to the subcommand.
      {{"workflow", "--output=json", "list", "a"}, "tavori-cli workflow list [a]"},
      {{"workflow", "-o", "json", "list"}, "tavori-cli workflow list []"},
      {{"wf", "ls", "--", "-o", "x", "--help"}, "tavori-cli workflow list [-o|x|--help]"},
      {{"wf", "ls", "-", ""}, "tavori-cli workflow list [-|]"},
      {{"-v"}, "tavori-cli []"},
      {{"wf", "val", "file.yaml"}, "tavori-cli workflow validate [file.yaml]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args));
    TestTree tree;
    Outcome result = run(tree.root, c.args);
    EXPECT_FALSE(result.error.has_value());
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(joined(tree.calls), c.call);
  }
}

TEST(CliDispatch, HandlerReadsParsedFlags) {
  TestTree tree;
  run(tree.root, {"workflow", "-o", "json", "list"});
  EXPECT_EQ(tree.workflowList.getString("output").value(), "json");
  EXPECT_TRUE(tree.workflowList.changed("output"));
  EXPECT_EQ(tree.workflowList.getBool("output").error().message,
            "trying to get bool value of flag of type string");
  EXPECT_EQ(tree.workflowList.getString("nope").error().message,
            "flag accessed but not defined: nope");
}

struct ErrorCase {
  std::vector<std::string> args;
  Command TestTree::*target;  // whose usage follows the error
  std::string message;
};

class CliDispatchError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CliDispatchError, PrintsErrorAndUsageAndReturnsTheError) {
  const ErrorCase& c = GetParam();
  TestTree tree;
  Outcome result = run(tree.root, c.args);
  ASSERT_TRUE(result.error.has_value());
  EXPECT_EQ(result.error->message, c.message);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Error: " + c.message + "\n" + (tree.*c.target).usageText() + "\n");
  EXPECT_TRUE(tree.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(
    CliTexts, CliDispatchError,
    ::testing::Values(
        ErrorCase{{"foo"}, &TestTree::root, R"(unknown command "foo" for "tavori-cli")"},
        ErrorCase{{"wf", "execute", "extra"},
                  &TestTree::workflowExecute,
                  R"(unknown command "extra" for "tavori-cli workflow execute")"},
        ErrorCase{{"wf", "execute", "é\t\x01\xff\u00ad\"\\"},
                  &TestTree::workflowExecute,
                  R"(unknown command "é\t\x01\xff\u00ad\"\\" for "tavori-cli workflow execute")"},
        ErrorCase{
            {"workflow", "validate"}, &TestTree::workflowValidate, "accepts 1 arg(s), received 0"},
        ErrorCase{
            {"wf", "val", "a", "b"}, &TestTree::workflowValidate, "accepts 1 arg(s), received 2"},
        // Flags are local: the root's version flag is unknown one level down.
        ErrorCase{{"workflow", "-v"}, &TestTree::workflow, "unknown shorthand flag: 'v' in -v"},
        ErrorCase{
            {"workflow", "--version", "list"}, &TestTree::workflow, "unknown flag: --version"},
        ErrorCase{{"-vx"}, &TestTree::root, "unknown shorthand flag: 'x' in -x"},
        ErrorCase{{"-xv"}, &TestTree::root, "unknown shorthand flag: 'x' in -xv"},
        ErrorCase{{"-'"}, &TestTree::root, R"(unknown shorthand flag: '\'' in -')"},
        ErrorCase{{"---x"}, &TestTree::root, "bad flag syntax: ---x"},
        ErrorCase{{"--=x"}, &TestTree::root, "bad flag syntax: --=x"},
        ErrorCase{{"wf", "execute", "--workflow-name"},
                  &TestTree::workflowExecute,
                  "flag needs an argument: --workflow-name"},
        ErrorCase{{"wf", "execute", "-hn"},
                  &TestTree::workflowExecute,
                  "flag needs an argument: 'n' in -n"},
        ErrorCase{
            {"--version=maybe"},
            &TestTree::root,
            R"(invalid argument "maybe" for "-v, --version" flag: strconv.ParseBool: parsing "maybe": invalid syntax)"},
        ErrorCase{
            {"secret", "create", "--force=", "-n", "a", "-x", "b"},
            &TestTree::secretCreate,
            R"(invalid argument "" for "--force" flag: strconv.ParseBool: parsing "": invalid syntax)"},
        ErrorCase{
            {"wf", "execute", "-v", "a\"b"},
            &TestTree::workflowExecute,
            R"(invalid argument "a\"b" for "-v, --var" flag: parse error on line 1, column 2: bare " in non-quoted field)"},
        ErrorCase{
            {"wf", "execute", "--var", "k=v,x\"y"},
            &TestTree::workflowExecute,
            R"(invalid argument "k=v,x\"y" for "-v, --var" flag: parse error on line 1, column 6: bare " in non-quoted field)"},
        ErrorCase{
            {"wf", "execute", "--var", "\"abc"},
            &TestTree::workflowExecute,
            R"(invalid argument "\"abc" for "-v, --var" flag: parse error on line 1, column 5: extraneous or missing " in quoted-field)"},
        ErrorCase{
            {"wf", "execute", "--var=\"a\"b"},
            &TestTree::workflowExecute,
            R"(invalid argument "\"a\"b" for "-v, --var" flag: parse error on line 1, column 3: extraneous or missing " in quoted-field)"},
        ErrorCase{
            {"wf", "execute", "-v", "\"a\nb"},
            &TestTree::workflowExecute,
            R"(invalid argument "\"a\nb" for "-v, --var" flag: record on line 1; parse error on line 2, column 2: extraneous or missing " in quoted-field)"},
        ErrorCase{{"wf", "execute", "-v", "\r\n\n"},
                  &TestTree::workflowExecute,
                  R"(invalid argument "\r\n\n" for "-v, --var" flag: EOF)"},
        ErrorCase{{"secret", "create"},
                  &TestTree::secretCreate,
                  R"(required flag(s) "name", "value" not set)"},
        ErrorCase{{"secret", "create", "--name", "a"},
                  &TestTree::secretCreate,
                  R"(required flag(s) "value" not set)"}));

TEST(CliDispatch, RequiredFlagGivenWithItsDefaultValueCounts) {
  TestTree tree;
  Outcome result = run(tree.root, {"secret", "create", "--name=", "-x", ""});
  EXPECT_FALSE(result.error.has_value());
  EXPECT_EQ(joined(tree.calls), "tavori-cli secret create []");
}

TEST(CliDispatch, ExitOnErrorWritesTheErrorAndExitsWithOne) {
  exitOnError(std::nullopt);  // returns
  EXPECT_EXIT(exitOnError(Error{"boom"}), ::testing::ExitedWithCode(1), "^Error: boom\n$");
  EXPECT_EXIT(exitOnError(std::optional<Error>(Error{"x"})), ::testing::ExitedWithCode(1),
              "^Error: x\n$");
}

}  // namespace
}  // namespace tavori::cli
