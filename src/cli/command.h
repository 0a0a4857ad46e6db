#pragma once

// A small, general command framework: a tree of commands declared as data, flag parsing,
// dispatch, help and usage rendering, and the failure convention. It knows nothing of the
// program that uses it.

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "error.h"

namespace tavori::cli {

enum class PositionalRule { Any, None, ExactlyOne };

enum class FlagType { Bool, String, StringList };

struct FlagSpec {
  std::string name;    // long name, "workflow-name"
  char shorthand = 0;  // one letter, 0 for none
  FlagType type = FlagType::String;
  std::string defaultValue;  // text form: "false", "", or a list written as "[a,b]"
  std::string usage;
  bool required = false;
  bool fileName = false;  // shell completion offers file names for its value
};

class Command;
using Handler = std::function<void(Command&, const std::vector<std::string>&)>;

// Where the framework writes. Tests point these at temporary files.
struct Streams {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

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
  bool flagParsingDisabled = false;  // every word after the command goes to the handler
  std::vector<FlagSpec> flagSpecs;   // its local flags, with their required marks
};

class Command : public CommandSpec {
 public:
  Command() = default;
  Command(CommandSpec declared);  // NOLINT(google-explicit-constructor): declared as data

  std::string name() const;         // first word of use
  std::string commandPath() const;  // "tavori-cli workflow execute"
  Command* parent() const { return parent_; }
  const std::vector<Command*>& children() const { return children_; }

  void addCommand(Command& child);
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
  std::vector<Command*> children_;
  std::map<std::string, FlagState> flags_;  // by long name, so sorted as help lists them
};

// Runs the command line (without the program name) against the tree under `root`: adds the
// default help and completion commands, finds the target, parses its flags, prints help when
// asked, checks the positional rule and required flags, and runs the handler. Dispatch errors
// are printed with the usage and returned; a returned handler or printed help gives no error.
std::optional<Error> execute(Command& root, const std::vector<std::string>& args,
                             Streams streams = {});

// The failure convention: nothing for no error; otherwise "Error: <text>" on standard error
// and exit status 1.
void exitOnError(const std::optional<Error>& error);
void exitOnError(const Error& error);

// Flushes standard output and error and ends the process at once with `status`.
[[noreturn]] void exitProcess(int status);

}  // namespace tavori::cli
