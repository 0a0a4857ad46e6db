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
  std::string call;      // what the reached handler recorded
  std::string calledAs;  // the word that named it
};

TEST(CliDispatch, FindsTheTargetAndItsPositionals) {
  const DispatchCase cases[] = {
      {{}, "prog []", ""},
      {{"vg", "ls"}, "prog veg list []", "ls"},
      {{"veg", "pick", "-n", "carrot"}, "prog veg pick []", "pick"},
      // A group takes a word naming none of its subcommands as a positional argument.
      {{"veg", "foo", "list"}, "prog veg [foo|list]", "veg"},
      {{"veg", "list", "a", "--output", "json", "b"}, "prog veg list [a|b]", "list"},
      // Flags before the subcommand's name belong to the subcommand.
      {{"veg", "--output=json", "list", "a"}, "prog veg list [a]", "list"},
      {{"veg", "-o", "json", "list"}, "prog veg list []", "list"},
      {{"vg", "ls", "--", "-o", "x", "--help"}, "prog veg list [-o|x|--help]", "ls"},
      {{"vg", "ls", "-", ""}, "prog veg list [-|]", "ls"},
      {{"-v"}, "prog []", ""},
      {{"vg", "chk", "file.yaml"}, "prog veg check [file.yaml]", "chk"},
      {{"veg", "internal-chores-task"}, "prog veg internal-chores-task []", "internal-chores-task"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args));
    TestTree tree;
    Outcome result = run(tree.root, c.args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(joined(tree.calls), c.call);
    EXPECT_EQ(joined(tree.calledAs), c.calledAs);
  }
}

TEST(CliDispatch, HandlerReadsParsedFlags) {
  TestTree tree;
  run(tree.root, {"veg", "-o", "json", "list"});
  EXPECT_EQ(tree.vegList.getString("output").value(), "json");
  EXPECT_TRUE(tree.vegList.changed("output"));
  EXPECT_EQ(tree.vegList.getBool("output").error().message,
            "trying to get bool value of flag of type string");
  EXPECT_EQ(tree.vegList.getString("nope").error().message, "flag accessed but not defined: nope");
}

struct ErrorCase {
  std::vector<std::string> args;
  std::string usageOf;  // the command path whose usage follows the first error line
  std::string message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << joined(c.args); }

class CliDispatchError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CliDispatchError, PrintsErrorAndUsageThenTheErrorAgain) {
  const ErrorCase& c = GetParam();
  TestTree tree;
  Outcome result = run(tree.root, c.args);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  std::string line = "Error: " + c.message + "\n";
  EXPECT_EQ(result.err, line + tree.at(c.usageOf).usageText() + "\n" + line);
  EXPECT_TRUE(tree.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(
    CliTexts, CliDispatchError,
    ::testing::Values(
        ErrorCase{{"foo"}, "prog", R"(unknown command "foo" for "prog")"},
        ErrorCase{{"vg", "pick", "extra"},
                  "prog veg pick",
                  R"(unknown command "extra" for "prog veg pick")"},
        ErrorCase{{"vg", "pick", "é\t\x01\xff\u00ad\"\\"},
                  "prog veg pick",
                  R"(unknown command "é\t\x01\xff\u00ad\"\\" for "prog veg pick")"},
        ErrorCase{{"veg", "check"}, "prog veg check", "accepts 1 arg(s), received 0"},
        ErrorCase{{"vg", "chk", "a", "b"}, "prog veg check", "accepts 1 arg(s), received 2"},
        // Flags are local: the root's version flag is unknown one level down.
        ErrorCase{{"veg", "-v"}, "prog veg", "unknown shorthand flag: 'v' in -v"},
        ErrorCase{{"veg", "--version", "list"}, "prog veg", "unknown flag: --version"},
        ErrorCase{{"-vx"}, "prog", "unknown shorthand flag: 'x' in -x"},
        ErrorCase{{"-xv"}, "prog", "unknown shorthand flag: 'x' in -xv"},
        ErrorCase{{"-'"}, "prog", R"(unknown shorthand flag: '\'' in -')"},
        ErrorCase{{"---x"}, "prog", "bad flag syntax: ---x"},
        ErrorCase{{"--=x"}, "prog", "bad flag syntax: --=x"},
        ErrorCase{
            {"vg", "pick", "--crop-name"}, "prog veg pick", "flag needs an argument: --crop-name"},
        ErrorCase{{"vg", "pick", "-hn"}, "prog veg pick", "flag needs an argument: 'n' in -n"},
        ErrorCase{
            {"--version=maybe"},
            "prog",
            R"(invalid argument "maybe" for "-v, --version" flag: strconv.ParseBool: parsing "maybe": invalid syntax)"},
        ErrorCase{
            {"herb", "plant", "--force=", "-n", "a", "-x", "b"},
            "prog herb plant",
            R"(invalid argument "" for "--force" flag: strconv.ParseBool: parsing "": invalid syntax)"},
        ErrorCase{
            {"vg", "pick", "-v", "a\"b"},
            "prog veg pick",
            R"(invalid argument "a\"b" for "-v, --var" flag: parse error on line 1, column 2: bare " in non-quoted field)"},
        ErrorCase{
            {"vg", "pick", "--var", "k=v,x\"y"},
            "prog veg pick",
            R"(invalid argument "k=v,x\"y" for "-v, --var" flag: parse error on line 1, column 6: bare " in non-quoted field)"},
        ErrorCase{
            {"vg", "pick", "--var", "\"abc"},
            "prog veg pick",
            R"(invalid argument "\"abc" for "-v, --var" flag: parse error on line 1, column 5: extraneous or missing " in quoted-field)"},
        ErrorCase{
            {"vg", "pick", "--var=\"a\"b"},
            "prog veg pick",
            R"(invalid argument "\"a\"b" for "-v, --var" flag: parse error on line 1, column 3: extraneous or missing " in quoted-field)"},
        ErrorCase{
            {"vg", "pick", "-v", "\"a\nb"},
            "prog veg pick",
            R"(invalid argument "\"a\nb" for "-v, --var" flag: record on line 1; parse error on line 2, column 2: extraneous or missing " in quoted-field)"},
        ErrorCase{{"vg", "pick", "-v", "\r\n\n"},
                  "prog veg pick",
                  R"(invalid argument "\r\n\n" for "-v, --var" flag: EOF)"},
        ErrorCase{
            {"herb", "plant"}, "prog herb plant", R"(required flag(s) "name", "seed" not set)"},
        ErrorCase{{"herb", "plant", "--name", "a"},
                  "prog herb plant",
                  R"(required flag(s) "seed" not set)"},
        ErrorCase{
            {"hb", "plant", "-x", "a"}, "prog herb plant", R"(required flag(s) "name" not set)"}));

TEST(CliDispatch, RequiredFlagGivenWithItsDefaultValueCounts) {
  TestTree tree;
  Outcome result = run(tree.root, {"herb", "plant", "--name=", "-x", ""});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(joined(tree.calls), "prog herb plant []");
}

TEST(CliDispatch, ExitOnErrorWritesTheErrorAndExitsWithOne) {
  EXPECT_EXIT(exitOnError(Error{"boom"}), ::testing::ExitedWithCode(1), "^Error: boom\n$");
  EXPECT_EXIT(exitOnError(Error{"x"}), ::testing::ExitedWithCode(1), "^Error: x\n$");
}

}  // namespace
}  // namespace tavori::cli
