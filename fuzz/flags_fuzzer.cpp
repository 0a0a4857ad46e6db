// The command line: words (separated by NUL bytes in the input, as no argv word can hold one)
// given to the flag parser of a leaf with every kind of flag, and to the whole dispatch of a
// small tree (help, completion and its requests included). Each word is also read as a
// comma-separated list value and as workflow variables.

#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/flag_grammar.h"
#include "commands/workflow_support.h"
#include "fuzz_support.h"

using namespace tavori;
using cli::FlagType;

namespace {

std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  if (text.empty()) return words;
  for (size_t start = 0;;) {
    size_t end = text.find('\0', start);
    words.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return words;
    start = end + 1;
  }
}

// A tree with a group, an alias, a hidden command, a command that takes its words unparsed, and
// flags of every type, with and without shorthands, defaults and required marks.
struct Tree {
  static Result<void> ignore(const cli::Call&) { return {}; }
  static Result<void> read(const cli::Call& call) {
    readAll(call.command);
    return {};
  }

  cli::Command root{
      {.use = "prog",
       .rule = cli::PositionalRule::None,
       .handler = ignore,
       .flagSpecs = {
           {.name = "version", .shorthand = 'v', .type = FlagType::Bool, .usage = "version"}}}};
  cli::Command& group =
      root.addCommand({.use = "group", .aliases = {"g", "grp"}, .shortHelp = "a group"});
  cli::Command& run = group.addCommand(
      {.use = "run",
       .shortHelp = "runs",
       .rule = cli::PositionalRule::None,
       .handler = read,
       .flagSpecs = {
           {.name = "name", .shorthand = 'n', .usage = "name", .required = true},
           {.name = "force", .shorthand = 'f', .type = FlagType::Bool, .usage = "force"},
           {.name = "var",
            .shorthand = 'v',
            .type = FlagType::StringList,
            .defaultValue = "[]",
            .usage = "key=value"},
           {.name = "tags",
            .type = FlagType::StringList,
            .defaultValue = "[a,\"b,c\"]",
            .usage = "tags"},
           {.name = "quiet", .type = FlagType::Bool, .defaultValue = "true", .usage = "q"}}});
  cli::Command& show = group.addCommand(
      {.use = "show <item>",
       .aliases = {"describe"},
       .shortHelp = "shows",
       .rule = cli::PositionalRule::ExactlyOne,
       .handler = read,
       .fileArgs = true,
       .flagSpecs = {{.name = "output", .shorthand = 'o', .usage = "file", .fileName = true}}});
  cli::Command& raw = root.addCommand({.use = "raw",
                                       .shortHelp = "passes words on",
                                       .handler = ignore,
                                       .flagParsingDisabled = true});
  cli::Command& hidden = root.addCommand({.use = "hidden", .handler = ignore, .hidden = true});

  Tree() = default;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // Every declared flag reads back with its own type once parsing succeeded.
  static void readAll(const cli::Command& command) {
    for (const auto& [name, state] : command.flags()) {
      switch (state.declared.type) {
        case FlagType::Bool:
          fuzz::check(command.getBool(name).has_value(), "a bool flag reads as a bool");
          break;
        case FlagType::String:
          fuzz::check(command.getString(name).has_value(), "a text flag reads as text");
          break;
        case FlagType::StringList: {
          auto values = command.getStringList(name);
          fuzz::check(values.has_value(), "a list flag reads as a list");
          (void)commands::parseVariables(*values);
          break;
        }
      }
    }
  }
};

// Positional arguments are words of the command line, in their order.
bool isSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  size_t at = 0;
  for (const std::string& word : whole) {
    if (at < part.size() && part[at] == word) ++at;
  }
  return at == part.size();
}

std::string quotedRecord(const std::vector<std::string>& fields) {
  std::string record;
  for (const std::string& field : fields) {
    if (!record.empty()) record += ',';
    record += '"';
    for (char c : field) record += c == '"' ? std::string("\"\"") : std::string(1, c);
    record += '"';
  }
  return record;
}

// The reader drops the carriage return of a line end inside a quoted field ("\r\n" reads as
// "\n"), once per line end: a field read back loses one more.
std::string withLineEndsRead(const std::string& field) {
  std::string read;
  for (size_t at = 0; at < field.size(); ++at) {
    if (field.compare(at, 2, "\r\n") != 0) read += field[at];
  }
  return read;
}

// A list value read once and written back with every field quoted reads the same, but for the
// carriage returns of line ends.
void checkCsv(const std::string& word) {
  Result<std::vector<std::string>> fields = cli::readCsvRecord(word);
  if (!fields || fields->empty()) return;
  std::vector<std::string> expected;
  for (const std::string& field : *fields) expected.push_back(withLineEndsRead(field));
  Result<std::vector<std::string>> again = cli::readCsvRecord(quotedRecord(*fields));
  fuzz::check(again && *again == expected, "quoted fields read back the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words = splitWords(fuzz::text(data, size));

  Tree parsed;
  Result<std::vector<std::string>> positionals = cli::parseFlags(parsed.run, words);
  if (positionals) {
    fuzz::check(isSubsequence(*positionals, words), "positional arguments are given words");
    Tree::readAll(parsed.run);
  }

  // Built once: the framework adds its default commands to a tree once and keeps them for the
  // life of the process, as a program runs one command line. Parsing resets every flag.
  static Tree dispatched;
  (void)cli::execute(dispatched.root, words, {.out = fuzz::sink(), .err = fuzz::sink()});

  for (const std::string& word : words) checkCsv(word);
  (void)commands::parseVariables(words);
  return 0;
}
