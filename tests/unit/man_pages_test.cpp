// Man pages made from a neutral tree whose flags take every form that --help shows: defaults of
// each type, a placeholder named in the usage, a usage over two lines, a flag that takes the
// help flag's letter, required flags, aliases and a hidden command. Each page says what the
// command's help says, and renders without warnings.

#include "man_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/help_parts.h"
#include "groff.h"
#include "man_page_reader.h"
#include "temp_files.h"

namespace tavori::man {
namespace {

using cli::FlagType;

// Handler for the commands that can be run. It ignores the call and reports success by returning
// an empty Result; the tests read the tree's help and pages and do not run it.
Result<void> succeed(const cli::Call&) { return {}; }

// Builds a new tree on each call, and the caller owns it through the root. The commands below are
// reached by reference or pointer, so a test keeps `root` alive for as long as it uses one of
// them.
std::unique_ptr<cli::Command> orchardTree() {
  auto root = std::make_unique<cli::Command>(cli::CommandSpec{
      .use = "orchard",
      .shortHelp = "Orchard tool",
      .longHelp = "\nOrchard tends trees.\nIt picks \"fruit\" and keeps a ledger.\n",
      .handler = succeed,
      .flagSpecs = {{.name = "version",
                     .shorthand = 'v',
                     .type = FlagType::Bool,
                     .defaultValue = "false",
                     .usage = "Print version and exit"}},
  });
  // addCommand returns a reference to the command it added, which lets the next two calls hang
  // subcommands below fruit. fruit has no handler of its own and is still expected to get a page,
  // "orchard-fruit".
  cli::Command& fruit = root->addCommand({
      .use = "fruit",
      .aliases = {"fr"},
      .shortHelp = "Fruit operations",
  });
  // Flags that name no type show as strings, as in "--basket string". height takes the letter h,
  // so help is left with its long form, "--help". The usages of size and no-bruises start with "-"
  // and a backslash, which roff does not print as written unless they are escaped.
  fruit.addCommand({
      .use = "pick <tree>",
      .aliases = {"p", "choose"},
      .shortHelp = "pick from a tree",
      .rule = cli::PositionalRule::ExactlyOne,
      .handler = succeed,
      .flagSpecs = {{.name = "basket",
                     .shorthand = 'b',
                     .defaultValue = "wicker",
                     .usage = "the basket to fill"},
                    {.name = "kinds",
                     .shorthand = 'k',
                     .type = FlagType::StringList,
                     .defaultValue = "[apple,pear]",
                     .usage = "kinds to pick"},
                    {.name = "ripe",
                     .type = FlagType::Bool,
                     .defaultValue = "true",
                     .usage = "only ripe ones"},
                    {.name = "from", .shorthand = 'f', .usage = "read the trees from `file`"},
                    {.name = "note", .usage = "a note for the ledger,\nkept with the day's picks"},
                    {.name = "height", .shorthand = 'h', .usage = "the ladder's height in m²"},
                    {.name = "size", .shorthand = 's', .usage = "-1 for any", .required = true},
                    {.name = "no-bruises",
                     .type = FlagType::Bool,
                     .defaultValue = "false",
                     .usage = "\\leave bruised ones"}},
  });
  // graft has a handler, as the commands with pages do, so `hidden` is what has to keep it out of
  // the pages and out of the program page's list of commands.
  fruit.addCommand(
      {.use = "graft", .shortHelp = "a hidden one", .handler = succeed, .hidden = true});
  // roff takes a line that starts with a dot as a request, so this short help would be lost from
  // the page if it went in unescaped. day is required and has no usage, which covers a flag with
  // nothing to describe it.
  root->addCommand({.use = "ledger",
                    .shortHelp = ".show the ledger",
                    .longHelp = "Shows the ledger:\n\n\torchard ledger --day 'today'\n",
                    .handler = succeed,
                    .flagSpecs = {{.name = "day", .shorthand = 'd', .required = true}}});
  // Adds the commands that the tree does not spell out: the tests expect pages for help and for
  // completion with its four shells.
  cli::addDefaultCommands(*root);
  return root;
}

// Finds the command that a page was made from by walking the tree depth first, a parent before its
// children. The pointer leads into the tree and owns nothing; it is null when no command has that
// page name. The parameter hides the function of the same name, so the call has to be written
// man::pageName.
cli::Command* find(cli::Command& root, const std::string& pageName) {
  if (man::pageName(root) == pageName) return &root;
  for (const auto& child : root.children()) {
    if (cli::Command* found = find(*child, pageName)) return found;
  }
  return nullptr;
}

// Sorted, so that a comparison of the names does not depend on the order in which the pages were
// made.
std::vector<std::string> names(const std::vector<Page>& pages) {
  std::vector<std::string> found;
  for (const Page& page : pages) found.push_back(page.name);
  std::ranges::sort(found);
  return found;
}

// Back quotes mark a word up and do not print, so `season` shows as season. EXAMPLES has no
// closing text, which covers a section that ends with its last entry.
const ProgramInfo kInfo{
    .version = "1.2.3",
    .sections = {{.title = "ENVIRONMENT",
                  .entries = {{"ORCHARD_SEASON", "The `season`, as in 'spring'."}},
                  .closing = "Nothing else is read."},
                 {.title = "EXAMPLES", .entries = {{"orchard fruit pick -s 2 oak", "Picks."}}}}};

TEST(ManPagesTest, OnePageForTheProgramAndEachVisibleCommand) {
  auto root = orchardTree();
  std::vector<Page> pages = manPages(*root, kInfo);
  ASSERT_FALSE(pages.empty());
  // The program's own page has to come first, since other tests take it with front(). The order of
  // the rest is left free.
  EXPECT_EQ(pages.front().name, "orchard");
  EXPECT_EQ(names(pages),
            (std::vector<std::string>{"orchard", "orchard-completion", "orchard-completion-bash",
                                      "orchard-completion-fish", "orchard-completion-powershell",
                                      "orchard-completion-zsh", "orchard-fruit",
                                      "orchard-fruit-pick", "orchard-help", "orchard-ledger"}));
}

TEST(ManPagesTest, EachPageSaysWhatTheCommandsHelpSays) {
  auto root = orchardTree();
  for (const Page& page : manPages(*root, kInfo)) {
    SCOPED_TRACE(page.name);
    // Leads from the page back to its command, whose help is then read into the same form as the
    // page, so that the two can be compared part by part. Without a command there is no help to
    // read, so the assertion ends the test.
    cli::Command* command = find(*root, page.name);
    ASSERT_NE(command, nullptr);
    rig::HelpBlocks help = rig::readHelpBlocks(command->helpText());
    rig::ManPage read = rig::readManPage(page.text);
    EXPECT_EQ(read.synopsis, help.usage);
    EXPECT_EQ(read.options, help.flags);
    EXPECT_EQ(read.aliases, help.aliases);
  }
}

TEST(ManPagesTest, FlagsShowTheirDefaultsPlaceholdersAndRequiredMarks) {
  auto root = orchardTree();
  std::vector<Page> pages = manPages(*root, kInfo);
  auto pick = std::ranges::find(pages, "orchard-fruit-pick", &Page::name);
  ASSERT_NE(pick, pages.end());
  rig::ManPage read = rig::readManPage(pick->text);
  // What shows of a default depends on the type: a string is quoted, a list stands as given, true
  // is shown and false is left out. The back-quoted word in the usage of from replaces the type
  // name, giving "--from file".
  EXPECT_EQ(read.options,
            (std::map<std::string, std::string>{
                {"-b, --basket string", "the basket to fill (default \"wicker\")"},
                {"-f, --from file", "read the trees from file"},
                {"--help", "help for pick"},
                {"-h, --height string", "the ladder's height in m²"},
                {"-k, --kinds strings", "kinds to pick (default [apple,pear])"},
                {"--no-bruises", "\\leave bruised ones"},
                {"--note string", "a note for the ledger,\nkept with the day's picks"},
                {"--ripe", "only ripe ones (default true)"},
                {"-s, --size string", "-1 for any"},
            }));
  // The required mark is read apart from the usage, which is why size shows just "-1 for any"
  // above. The alias list begins with the command's own name.
  EXPECT_EQ(read.required, std::set<std::string>{"size"});
  EXPECT_EQ(read.aliases, "pick, p, choose");
}

TEST(ManPagesTest, EveryPageRendersWithoutWarnings) {
  auto root = orchardTree();
  rig::TempDir dir;
  for (const Page& page : manPages(*root, kInfo)) {
    rig::Formatted formatted = rig::formatManPage(dir.write(page.name + ".1", page.text));
    // groff can warn about a page and still exit with 0, so the status and the warnings are
    // checked separately.
    EXPECT_EQ(formatted.status, 0) << page.name;
    EXPECT_EQ(formatted.warnings, "") << page.name;
    EXPECT_NE(formatted.text.find("orchard 1.2.3"), std::string::npos) << formatted.text;
  }
}

TEST(ManPagesTest, ProgramPageListsCommandsAndEndsWithItsOwnSections) {
  auto root = orchardTree();
  rig::TempDir dir;
  rig::Formatted formatted =
      rig::formatManPage(dir.write("orchard.1", manPages(*root, kInfo).front().text));
  const std::string& text = formatted.text;
  // A string that ends in a newline also checks that nothing follows it on its line. The last
  // string runs unbroken from ENVIRONMENT to SEE ALSO, so it fixes the order of the sections as
  // well as their indents of 7 and 14 columns.
  for (std::string_view shown :
       {"orchard - Orchard tool", "It picks \"fruit\" and keeps a ledger.", "orchard fruit pick\n",
        "pick from a tree\n", "orchard-fruit-pick(1)", ".show the ledger\n",
        "ENVIRONMENT\n       ORCHARD_SEASON\n              The season, as in 'spring'.\n\n"
        "       Nothing else is read.\n\n"
        "EXAMPLES\n       orchard fruit pick -s 2 oak\n              Picks.\n\nSEE ALSO"}) {
    EXPECT_NE(text.find(shown), std::string::npos) << shown << " not in:\n" << text;
  }
  EXPECT_EQ(text.find("graft"), std::string::npos) << text;
}

TEST(ManPagesTest, ACommandPageEndsWithItsOwnSectionsAndNoOtherPageHasThem) {
  auto root = orchardTree();
  ProgramInfo info = kInfo;
  // Keyed by page name, not by the command's use line. The change is made to a copy, as kInfo is
  // shared by the tests.
  info.commandSections = {
      {"orchard-fruit-pick",
       {{.title = "BASKETS", .entries = {{"-b -, --basket -", "A `basket` of air."}}}}}};
  rig::TempDir dir;
  for (const Page& page : manPages(*root, info)) {
    rig::Formatted formatted = rig::formatManPage(dir.write(page.name + ".1", page.text));
    EXPECT_EQ(formatted.warnings, "") << page.name;
    // Where the rendered section starts, or npos if the page lacks it. npos is right for each page
    // but orchard-fruit-pick, where the position serves to check the order of the sections.
    size_t own =
        formatted.text.find("BASKETS\n       -b -, --basket -\n              A basket of air.\n");
    if (page.name != "orchard-fruit-pick") {
      EXPECT_EQ(own, std::string::npos) << page.name;
      continue;
    }
    ASSERT_NE(own, std::string::npos) << formatted.text;
    EXPECT_LT(formatted.text.find("ALIASES"), own) << formatted.text;
    EXPECT_LT(own, formatted.text.find("SEE ALSO")) << formatted.text;
  }
}

// The README tells what the page tells of a timeout, word for word.
TEST(ManPagesTest, TheExitStatusOfATimeoutIsTheReadmes) {
  // A README that cannot be read becomes an empty string, which the next assertion reports.
  std::string readme = rig::readFile(TAVORI_README).value_or("");
  ASSERT_FALSE(readme.empty());
  // The README may break the sentence over lines, so its newlines become spaces before the search.
  std::ranges::replace(readme, '\n', ' ');
  std::vector<Section> sections = programSections("nats://127.0.0.1:4222");
  auto exitStatus = std::ranges::find(sections, "EXIT STATUS", &Section::title);
  ASSERT_NE(exitStatus, sections.end());
  // An empty string is found in any text, so this check also keeps the search in the README from
  // passing on an empty closing.
  ASSERT_NE(exitStatus->closing.find("nats: timeout"), std::string::npos) << exitStatus->closing;
  EXPECT_NE(readme.find(exitStatus->closing), std::string::npos) << exitStatus->closing;
}

}  // namespace
}  // namespace tavori::man
