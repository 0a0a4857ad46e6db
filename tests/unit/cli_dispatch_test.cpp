/*
 * Sends command lines through a small test tree and checks what comes back: the handler reached,
 * its positionals, the bytes on each stream and the exit status. The tree's handlers append to
 * `calls` and `calledAs` and answer with whatever `says` and `answer` hold, so a test sets those
 * two first, then runs, then reads the records. Tests that loop over dispatched command lines
 * build a new tree for each row, while one test reuses a tree on purpose to check that nothing
 * leaks between runs. Errors are also handed straight to the printing and exiting functions,
 * without any tree.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "cli_test_tree.h"

namespace tavori::cli {
namespace {

using testtree::capture;
using testtree::joined;
using testtree::Outcome;
using testtree::run;
using testtree::TestTree;

// One command line with the records it must leave. `call` is the command path followed by the
// positionals in brackets, split by "|": {"veg", "foo", "list"} gives "prog veg [foo|list]".
struct DispatchCase {
  std::vector<std::string> args;
  std::string call;      // what the reached handler recorded
  // Empty for the root, which no word names. An alias is recorded as typed, so "vg ls" gives "ls"
  // although the path in `call` says "list".
  std::string calledAs;  // the word that named it
};

// The rows pin how words are split between commands, flags and positionals. In {"veg", "-o",
// "json", "list"}, "json" is used up as the value of -o, so "list" is still found as the
// subcommand and no positional is left. After "--" even "--help" is an ordinary argument, and a
// lone "-" or an empty word is a positional too.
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
    // Built anew for each row because the recorder only appends: a shared tree would still hold
    // the calls of earlier rows.
    TestTree tree;
    Outcome result = run(tree.root, c.args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    // Joining the whole list also checks the number of calls, since a second record would add "|"
    // and its own text.
    EXPECT_EQ(joined(tree.calls), c.call);
    EXPECT_EQ(joined(tree.calledAs), c.calledAs);
  }
}

// Parsed values stay on the Command after the run returns, so the test can read them from outside
// the handler. Asking for the wrong type or for an undeclared name yields an error with a fixed
// text instead of a value.
TEST(CliDispatch, HandlerReadsParsedFlags) {
  TestTree tree;
  run(tree.root, {"veg", "-o", "json", "list"});
  EXPECT_EQ(tree.vegList.getString("output").value(), "json");
  EXPECT_TRUE(tree.vegList.changed("output"));
  EXPECT_EQ(tree.vegList.getBool("output").error().message,
            "trying to get bool value of flag of type string");
  EXPECT_EQ(tree.vegList.getString("nope").error().message, "flag accessed but not defined: nope");
}

// `says` and `answer` are fed to the tree's handler; `status`, `out` and `err` are what the run
// must then produce.
struct OutcomeCase {
  std::string name;
  std::string says;  // what the handler prints before it returns
  Result<void> answer;
  int status;
  std::string out;
  std::string err;
};

// A plain failure becomes "Error: ", the message and a line end on the error stream, after
// anything the handler has already printed to the output. The row with "50% %s" checks that the
// message is never taken as a format string, and the last row that an error can carry a status
// other than 1.
TEST(CliDispatch, HandlerOutcomeIsShownAndGivesTheStatus) {
  const OutcomeCase cases[] = {
      {"success", "", {}, 0, "", ""},
      {"success with output", "3 carrots\n", {}, 0, "3 carrots\n", ""},
      // A handler's failure comes without the usage: the command line was right.
      {"failure", "", fail("boom"), 1, "", "Error: boom\n"},
      {"output then failure", "half\n", fail("boom"), 1, "half\n", "Error: boom\n"},
      {"failure text written as is", "", fail("50% %s done\nthen"), 1, "",
       "Error: 50% %s done\nthen\n"},
      // The command's own words: exactly its text, on the output, no line end added.
      {"failure as output", "", failWithOutput("text"), 1, "text", ""},
      {"failure as output after output", "a\n", failWithOutput("b\n"), 1, "a\nb\n", ""},
      {"failure with its own status", "", std::unexpected(Error{"late", Shown::AsError, 3}), 3, "",
       "Error: late\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestTree tree;
    // Both must be set before the run: the handler reads them from the tree at the moment it is
    // called.
    tree.says = c.says;
    tree.answer = c.answer;
    Outcome result = run(tree.root, {"vg", "ls", "x"});
    // The recorder notes the call before it returns `answer`, so failing rows leave the same
    // record as successful ones.
    EXPECT_EQ(joined(tree.calls), "prog veg list [x]");
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
}

// Two things pick the stream: how the error asks to be shown, and the output format. "tally\n"
// shown as output lands on standard output for Text and Unreadable but on standard error for Json,
// with the same bytes and the same status 1.
TEST(CliDispatch, ShowErrorWritesTheErrorWhereItAsksAndReturnsItsStatus) {
  struct Case {
    Error error;
    int status;
    std::string out;
    std::string err;
    // Last and defaulted, so that rows about plain text can leave it out.
    OutputFormat format = OutputFormat::Text;
  };
  // Its `usage` follows the error line directly, with no blank line between and no repeated error,
  // unlike the dispatch errors tested below.
  const Error groupAlone{
      .message = "no subcommand", .shown = Shown::AsErrorOnOutput, .usage = "help\n"};
  const Case cases[] = {
      {Error{"boom"}, 1, "", "Error: boom\n"},
      {Error{""}, 1, "", "Error: \n"},
      {Error{"tally\n", Shown::AsOutput}, 1, "tally\n", ""},
      {Error{"late", Shown::AsError, 3}, 3, "", "Error: late\n"},
      {groupAlone, 1, "Error: no subcommand\nhelp\n", ""},
      // Where standard output is kept for a JSON document, every failure goes to standard error.
      {Error{"tally\n", Shown::AsOutput}, 1, "", "tally\n", OutputFormat::Json},
      {groupAlone, 1, "", "Error: no subcommand\nhelp\n", OutputFormat::Json},
      {Error{"boom"}, 1, "", "Error: boom\n", OutputFormat::Json},
      {Error{"tally\n", Shown::AsOutput}, 1, "tally\n", "", OutputFormat::Unreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error.message);
    Outcome shown = capture([&](Streams streams) {
      // `streams` is this lambda's own copy, so the format must be set here, before it is passed
      // on.
      streams.format = c.format;
      return showError(c.error, streams);
    });
    EXPECT_EQ(shown.status, c.status);
    EXPECT_EQ(shown.out, c.out);
    EXPECT_EQ(shown.err, c.err);
  }
}

// `message` is the bare text; the test adds "Error: " and the line end itself.
struct ErrorCase {
  std::vector<std::string> args;
  std::string usageOf;  // the command path whose usage follows the first error line
  std::string message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ErrorCase. Failing cases are then named by their command line instead of a dump of the struct's
// bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << joined(c.args); }

class CliDispatchError : public ::testing::TestWithParam<ErrorCase> {};

// These errors arise before any handler runs, so the output stays empty and `calls` too.
TEST_P(CliDispatchError, PrintsErrorAndUsageThenTheErrorAgain) {
  const ErrorCase& c = GetParam();
  TestTree tree;
  Outcome result = run(tree.root, c.args);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  std::string line = "Error: " + c.message + "\n";
  // The usage is read after the run because the first dispatch adds the default commands, which
  // the root's usage lists. An unknown `usageOf` path makes `at` record a failure and fall back to
  // the root.
  EXPECT_EQ(result.err, line + tree.at(c.usageOf).usageText() + "\n" + line);
  EXPECT_TRUE(tree.calls.empty());
}

// Expected texts are raw strings, so "\t" there is a backslash and a letter, while the arguments
// hold the real byte. A bad shorthand is reported with the letters still unread: "-vx" fails at x
// and shows "-x", but "-xv" shows all of "-xv". Columns count from 1: in k=v,x"y the quote is the
// sixth character, and the unclosed "abc is reported at column 5, one past its end. Missing
// required flags come as "name", "seed", although the tree declares seed first.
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

// What counts is that the flag was given, not what it holds. The empty word after -x is taken as
// its value, so no positional is left over.
TEST(CliDispatch, RequiredFlagGivenWithItsDefaultValueCounts) {
  TestTree tree;
  Outcome result = run(tree.root, {"herb", "plant", "--name=", "-x", ""});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(joined(tree.calls), "prog herb plant []");
}

// A tree is built once and may run several command lines: each starts from the flags'
// defaults, and the default commands are added once.
TEST(CliDispatch, SameTreeRunsAgain) {
  TestTree tree;
  EXPECT_EQ(run(tree.root, {"herb", "plant", "-n", "mint", "-x", "a", "--force"}).status, 0);
  EXPECT_TRUE(tree.herbPlant.getBool("force").value());
  // Leaves out --name and --force, both given in the run before: a leftover name would satisfy the
  // required check and hide the error.
  Outcome again = run(tree.root, {"herb", "plant", "-x", "b"});
  EXPECT_EQ(again.status, 1);
  EXPECT_TRUE(again.err.starts_with("Error: required flag(s) \"name\" not set\n")) << again.err;
  EXPECT_FALSE(tree.herbPlant.getBool("force").value());
  EXPECT_FALSE(tree.herbPlant.changed("name"));
  // The value is stored even though the run failed, so flags are parsed before the required ones
  // are checked.
  EXPECT_EQ(tree.herbPlant.getString("seed").value(), "b");

  Outcome firstHelp = run(tree.root, {"-h"});
  Outcome secondHelp = run(tree.root, {"help"});
  EXPECT_EQ(secondHelp.out, firstHelp.out);
  for (std::string_view name : {"completion", "help"}) {
    SCOPED_TRACE(name);
    // The line break and two spaces tie the match to the start of a table row, so "help" inside a
    // description or in "--help" doesn't count.
    std::string row = "\n  " + std::string(name) + " ";
    size_t first = secondHelp.out.find(row);
    ASSERT_NE(first, std::string::npos) << secondHelp.out;
    EXPECT_EQ(secondHelp.out.find(row, first + 1), std::string::npos) << secondHelp.out;
  }
  // Counted among the children, as the rows checked above cover only `completion` and `help`.
  size_t requests = 0;
  for (const auto& child : tree.root.children()) requests += child->name() == "__complete";
  EXPECT_EQ(requests, 1U);
  EXPECT_EQ(run(tree.root, {"__complete", "h"}).out,
            "help\tHelp about any command\nherb\tHerbs domain\n:4\n");
  // Five runs, one record: the failed run, both helps and the completion request reached no
  // recording handler.
  EXPECT_EQ(joined(tree.calls), "prog herb plant []");
}

// Each statement runs in a child process, whose exit code and standard error are matched. The
// process can therefore really end, and changes to its descriptors don't touch the test program.
TEST(CliDispatch, ExitOnErrorShowsTheErrorAndExitsWithItsStatus) {
  EXPECT_EXIT(exitOnError(Error{"boom"}), ::testing::ExitedWithCode(1), "^Error: boom\n$");
  EXPECT_EXIT(exitOnError(Error{"x"}), ::testing::ExitedWithCode(1), "^Error: x\n$");
  EXPECT_EXIT(exitOnError(Error{"late", Shown::AsError, 3}), ::testing::ExitedWithCode(3),
              "^Error: late\n$");
  // The command's own words go to the output, flushed before the process ends, and nothing to the
  // errors: seen once with the output closed, once with it sent where the death test reads.
  Error ownWords{"tally", Shown::AsOutput};
  // With the output closed, the empty match proves that the text wasn't written to standard error.
  EXPECT_EXIT(
      {
        close(STDOUT_FILENO);
        exitOnError(ownWords);
      },
      ::testing::ExitedWithCode(1), "^$");
  // Here standard output is joined to the stream the test reads, so "tally" must show up. Alone
  // this would also pass if the text went to standard error, which the case above rules out.
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        exitOnError(ownWords);
      },
      ::testing::ExitedWithCode(1), "^tally$");
}

}  // namespace
}  // namespace tavori::cli
