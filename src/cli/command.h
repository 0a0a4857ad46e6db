#pragma once

// A small, general command framework: a tree of commands declared as data, flag parsing,
// dispatch, help and usage rendering, and the failure convention. It knows nothing of the
// program that uses it.

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "streams.h"

namespace tavori::cli {

enum class PositionalRule { Any, None, ExactlyOne };

enum class FlagType { Bool, String, StringList };

class Command;

// A value offered on Tab, with a short description (empty for none).
struct Candidate {
  std::string name;
  std::string description;
};

// Offers the values that a flag or a command's positional arguments take, given the command
// with the flags typed so far already parsed. It prints nothing and never ends the process;
// when it cannot tell, it offers nothing. The framework keeps those that start with the word
// being typed.
using Suggest = std::function<std::vector<Candidate>(const Command&)>;

struct FlagSpec {
  std::string name;    // long name, "workflow-name"
  char shorthand = 0;  // one letter, 0 for none
  FlagType type = FlagType::String;
  std::string defaultValue;  // text form: "false", "", or a list written as "[a,b]"
  std::string usage;
  bool required = false;
  bool fileName = false;  // shell completion offers file names for its value
  Suggest suggest;        // shell completion offers these for its value instead
};

// The root's --version/-v flag, as every program of the project declares it.
inline FlagSpec versionFlag() {
  return {.name = "version",
          .shorthand = 'v',
          .type = FlagType::Bool,
          .defaultValue = "false",
          .usage = "Print version and exit"};
}

// What a handler is given: its command with the flags parsed, the positional arguments, the
// streams to write to, and the word that named the command (its name or an alias).
struct Call {
  Command& command;
  const std::vector<std::string>& args;
  Streams streams;
  std::string calledAs;

  void print(std::string_view text) const { streams.print(text); }
};

// A handler returns its failure; the framework shows it and picks the exit status.
using Handler = std::function<Result<void>(const Call&)>;

// Prints "Version: <version>" when the root's --version (versionFlag) was given, and says
// whether it did: the root's handler has nothing else to do then.
Result<bool> printedVersion(const Call& call, std::string_view version);

// The declaration of a command, as data.
struct CommandSpec {
  std::string use;  // name, optionally followed by a placeholder: "describe <policy>"
  std::vector<std::string> aliases;
  std::string shortHelp;
  std::string longHelp;
  PositionalRule rule = PositionalRule::Any;
  Handler handler;  // empty for a command that only groups others
  bool hidden = false;
  bool fileArgs = false;             // shell completion offers file names for positionals
  Suggest suggestArgs;               // or these (once only, when it takes exactly one)
  bool flagParsingDisabled = false;  // every word after the command goes to the handler
  std::vector<FlagSpec> flagSpecs;   // its local flags, with their required marks
};

// A command in a tree that owns its children. Built with addCommand; never copied or moved,
// so that the children's way to their parent stays good.
class Command : public CommandSpec {
 public:
  explicit Command(CommandSpec declared = {});
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  std::string name() const;         // first word of use
  std::string commandPath() const;  // "program group command"
  Command* parent() const { return parent_; }
  const std::vector<std::unique_ptr<Command>>& children() const { return children_; }

  // Attaches a new child declared by `declared` and returns it.
  Command& addCommand(CommandSpec declared);
  void addFlag(FlagSpec declared);
  void markRequired(const std::string& flagName);

  // Values after parsing; a flag that was not given reads as its default.
  Result<bool> getBool(const std::string& flagName) const;
  Result<std::string> getString(const std::string& flagName) const;
  Result<std::vector<std::string>> getStringList(const std::string& flagName) const;
  bool changed(const std::string& flagName) const;

  std::string helpText();   // long (or short) help, blank line, usage block
  std::string usageText();  // the usage block alone, ending with a line break

  // Implementation detail of the parser, public for the framework's own files.
  struct FlagState {
    FlagSpec declared;
    bool changed = false;
    bool boolValue = false;
    std::string stringValue;
    std::vector<std::string> listValue;
  };
  std::map<std::string, FlagState>& flags() { return flags_; }
  const std::map<std::string, FlagState>& flags() const { return flags_; }

 private:
  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Command>> children_;
  std::map<std::string, FlagState> flags_;  // by long name, so sorted as help lists them
};

// Runs the command line (without the program name) against the tree under `root`: adds the
// default help and completion commands, finds the target, parses its flags, prints help when
// asked, checks the positional rule and required flags, and runs the handler. A dispatch error
// is printed with the usage and then shown as any error is. Returns the exit status.
int execute(Command& root, const std::vector<std::string>& args, Streams streams = {});

// Shows an error as it asks to be shown (see Shown), with its usage, and returns its exit
// status. This is the one place where an error is printed.
int showError(const Error& error, Streams streams = {});

// Flushes standard output and error and ends the process at once with `status`.
[[noreturn]] void exitProcess(int status);

}  // namespace tavori::cli
