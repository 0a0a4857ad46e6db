#pragma once

// Helpers shared by the framework's own files; not for commands, nor for anything outside the
// framework. What others may use is in help_parts.h and flag_grammar.h, which this includes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/flag_grammar.h"
#include "cli/help_parts.h"

namespace tavori::cli {

// Quoting as the framework's messages show values: "a\"b" for text, 'v' for one letter.
std::string quoteText(std::string_view text);
std::string quoteLetter(char letter);

// "1", "t", "true", "0", "f", "false" and their capitalised forms.
std::optional<bool> parseBool(std::string_view text);

// Flag sets.
void resetFlags(Command& command);
Command::FlagState* findFlag(Command& command, std::string_view name);
Command::FlagState* findShorthand(Command& command, char letter);
std::string flagLabel(const FlagSpec& declared);  // "-n, --workflow-name" or "--name"

bool isVisible(const Command& command);

// The deepest command named by the leading non-flag words, the words left for it, and the
// word that selected it (its name or an alias; empty for the root). Each command on the way has
// its help flag from then on.
struct Target {
  Command* command;
  std::vector<std::string> words;
  std::string calledAs;
};
Target findTarget(Command& root, std::vector<std::string> words);

// Index of the first word that is not a flag or a flag's value, as the walk sees them.
std::optional<size_t> firstCommandWord(Command& command, const std::vector<std::string>& words);

// Shell completion. The request command answers one candidate per line, "name\tdescription"
// (or the bare name), then ":<directive>", a bit set: no bit lets the shell complete file
// names when there is no candidate, kNoFileCompletion forbids it.
inline constexpr int kNoFileCompletion = 4;
inline constexpr std::string_view kCompleteRequest = "__complete";
inline constexpr std::string_view kCompleteRequestNoDesc = "__completeNoDesc";

struct Completion {
  std::vector<Candidate> candidates;
  int directive = kNoFileCompletion;
};
// `words` are those typed after the program name; the last is the partial word.
Completion complete(Command& root, std::vector<std::string> words);

// The script that a shell loads, and the help text telling how to load it.
std::string completionScript(std::string_view shell, const std::string& program, bool descriptions);
std::string completionHelp(std::string_view shell, const std::string& program);

}  // namespace tavori::cli
