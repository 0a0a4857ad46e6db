// The man pages written at build time, read beside the built binary: each renders without a
// warning, there is one for every command that --help lists and for no other, and each page's
// synopsis, options, required flags and aliases are those that the binary shows, so that the
// pages cannot drift from --help. The program's examples are the README's.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "groff.h"
#include "man_page_reader.h"
#include "run_cli.h"
#include "temp_files.h"

namespace tavori::rig {
namespace {

namespace stdfs = std::filesystem;

const stdfs::path kManDir = TAVORI_MAN_DIR;

HelpBlocks readHelp(const std::vector<std::string>& words) {
  TempHome home;
  std::vector<std::string> args = words;
  args.push_back("--help");
  CliResult run = runCli(args, CliEnv(home));
  EXPECT_EQ(run.status, 0) << commandLine(args) << ": " << run.err;
  return readHelpBlocks(run.out);
}

// Every command that --help lists, from the root down, as the words that name it.
void collectCommands(const std::vector<std::string>& words,
                     std::vector<std::vector<std::string>>& found) {
  found.push_back(words);
  for (const std::string& name : readHelp(words).commands) {
    std::vector<std::string> below = words;
    below.push_back(name);
    collectCommands(below, found);
  }
}

std::string pageName(const std::vector<std::string>& words) {
  std::string name = "tavori-cli";
  for (const std::string& word : words) name += "-" + word;
  return name;
}

ManPage readPage(const stdfs::path& file) {
  std::optional<std::string> roff = readFile(file);
  EXPECT_TRUE(roff) << file;
  return readManPage(roff.value_or(""));
}

std::set<std::string> pagesWritten() {
  std::set<std::string> names;
  for (const auto& entry : stdfs::directory_iterator(kManDir)) {
    if (entry.path().extension() == ".1") names.insert(entry.path().stem().string());
  }
  return names;
}

class ManPagesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    commands_ = new std::vector<std::vector<std::string>>;
    collectCommands({}, *commands_);
  }
  static void TearDownTestSuite() {
    delete commands_;
    commands_ = nullptr;
  }
  static std::vector<std::vector<std::string>>* commands_;
};

std::vector<std::vector<std::string>>* ManPagesTest::commands_ = nullptr;

TEST_F(ManPagesTest, EveryPageRendersWithoutWarnings) {
  std::set<std::string> pages = pagesWritten();
  ASSERT_FALSE(pages.empty()) << "no pages in " << kManDir;
  for (const std::string& name : pages) {
    Formatted formatted = formatManPage(kManDir / (name + ".1"));
    EXPECT_EQ(formatted.status, 0) << name;
    EXPECT_EQ(formatted.warnings, "") << name;
    EXPECT_NE(formatted.text.find("NAME\n       " + name + " - "), std::string::npos)
        << name << ":\n"
        << formatted.text;
  }
}

TEST_F(ManPagesTest, OnePageForEachCommandThatHelpListsAndNoOther) {
  std::set<std::string> expected;
  for (const auto& words : *commands_) expected.insert(pageName(words));
  EXPECT_EQ(pagesWritten(), expected);
  // The hidden command the completion scripts ask gets none.
  EXPECT_FALSE(expected.contains("tavori-cli-__complete"));
}

TEST_F(ManPagesTest, EachPageShowsTheSynopsisOptionsAndAliasesOfHelp) {
  for (const auto& words : *commands_) {
    SCOPED_TRACE(commandLine(words));
    HelpBlocks help = readHelp(words);
    ManPage page = readPage(kManDir / (pageName(words) + ".1"));
    EXPECT_EQ(page.synopsis, help.usage);
    EXPECT_EQ(page.options, help.flags);
    EXPECT_EQ(page.aliases, help.aliases);
  }
}

// The flags a page marks required are those the binary asks for when none is given.
TEST_F(ManPagesTest, RequiredFlagsAreThoseTheBinaryAsksFor) {
  constexpr std::string_view kRequiredError = "Error: required flag(s) ";
  size_t withRequired = 0;
  for (const auto& words : *commands_) {
    SCOPED_TRACE(commandLine(words));
    ManPage page = readPage(kManDir / (pageName(words) + ".1"));
    TempHome home;
    // Nothing listens on port 1: a command that gets as far as connecting fails at once.
    CliEnv env = CliEnv(home).set("NATS_URL", "nats://127.0.0.1:1");
    CliResult run = runCli(words, env);
    if (run.err.starts_with("Error: accepts 1 arg(s), received 0\n")) {
      std::vector<std::string> withArgument = words;
      withArgument.push_back("missing-file");
      run = runCli(withArgument, env);
    }
    std::string firstLine = run.err.substr(0, run.err.find('\n'));
    if (page.required.empty()) {
      EXPECT_FALSE(firstLine.starts_with(kRequiredError)) << firstLine;
      continue;
    }
    ++withRequired;
    std::string names;
    for (const std::string& name : page.required) {
      names += (names.empty() ? "\"" : ", \"") + name + "\"";
    }
    EXPECT_EQ(firstLine, std::string(kRequiredError) + names + " not set");
  }
  EXPECT_GT(withRequired, 0u);
}

// The cases the pages were first checked with: a command with a required flag and a list, and
// groups and leaves with aliases, so that a failure of the general tests reads plainly here.
TEST_F(ManPagesTest, WorkflowExecuteAndWorkflowValidatePages) {
  ManPage execute = readPage(kManDir / "tavori-cli-workflow-execute.1");
  EXPECT_EQ(execute.synopsis, std::vector<std::string>{"tavori-cli workflow execute [flags]"});
  EXPECT_EQ(execute.options,
            (std::map<std::string, std::string>{
                {"-h, --help", "help for execute"},
                {"-v, --var strings", "variables to be passed to the workflow, format: key=value"},
                {"-n, --workflow-name string", "the workflow to be executed"},
            }));
  EXPECT_EQ(execute.required, std::set<std::string>{"workflow-name"});
  EXPECT_EQ(execute.aliases, "");

  ManPage validate = readPage(kManDir / "tavori-cli-workflow-validate.1");
  EXPECT_EQ(validate.aliases, "validate, val");
  ManPage workflow = readPage(kManDir / "tavori-cli-workflow.1");
  EXPECT_EQ(workflow.synopsis, (std::vector<std::string>{"tavori-cli workflow [flags]",
                                                         "tavori-cli workflow [command]"}));
  EXPECT_EQ(workflow.aliases, "workflow, wf");
}

TEST_F(ManPagesTest, ProgramPageExamplesAreTheReadmes) {
  std::string readme = readFile(TAVORI_README).value_or("");
  ASSERT_FALSE(readme.empty());
  ManPage program = readPage(kManDir / "tavori-cli.1");
  ASSERT_FALSE(program.examples.empty());
  for (const std::string& command : program.examples) {
    EXPECT_NE(readme.find(command), std::string::npos) << command;
  }
}

// What --help cannot say of `-v -` is on the page: standard input, and the hidden prompt.
TEST_F(ManPagesTest, SecretCreatePageTellsOfTheValueFromStandardInput) {
  Formatted page = formatManPage(kManDir / "tavori-cli-secret-create.1");
  // As read, whatever the lines' fill.
  std::string text = std::regex_replace(page.text, std::regex("\\s+"), " ");
  for (std::string_view told : {"STANDARD INPUT -v -, --secret-value - The value is read from",
                                "\"Secret value: \"", "with the echo off"}) {
    EXPECT_NE(text.find(told), std::string::npos) << told << " not in:\n" << page.text;
  }
}

}  // namespace
}  // namespace tavori::rig
