// Completion candidates for a partly typed command line.

#include <algorithm>

#include "cli/internal.h"

namespace tavori::cli {
namespace {

constexpr int kFileCompletion = 0;

// Completing the value of `flag`: file names when the flag is marked for them.
Completion flagValue(const Command::FlagState* flag) {
  bool files = flag && flag->declared.fileName;
  return {{}, files ? kFileCompletion : kNoFileCompletion};
}

// The flag whose value the word after `word` is, if any: `--name` or a group of letters
// ending with a letter that takes a value.
const Command::FlagState* flagAwaitingValue(Command& command, std::string_view word) {
  if (word.size() < 2 || word[0] != '-' || word.find('=') != std::string_view::npos) {
    return nullptr;
  }
  if (word.starts_with("--")) {
    auto* flag = findFlag(command, word.substr(2));
    return flag && flag->declared.type != FlagType::Bool ? flag : nullptr;
  }
  for (size_t at = 1; at < word.size(); ++at) {
    auto* flag = findShorthand(command, word[at]);
    if (!flag) return nullptr;
    if (flag->declared.type != FlagType::Bool) return at + 1 == word.size() ? flag : nullptr;
  }
  return nullptr;
}

std::vector<Candidate> flagCandidates(Command& command, std::string_view partial) {
  std::vector<Candidate> candidates;
  for (const auto& [name, state] : command.flags()) {
    std::string forms[] = {
        "--" + name, state.declared.shorthand ? std::string("-") + state.declared.shorthand : ""};
    for (std::string& form : forms) {
      if (!form.empty() && form.starts_with(partial))
        candidates.push_back({form, state.declared.usage});
    }
  }
  return candidates;
}

// Subcommands by name, or by an alias when only the alias matches.
std::vector<Candidate> commandCandidates(const Command& command, std::string_view partial) {
  std::vector<Candidate> candidates;
  for (const Command* child : visibleChildren(command)) {
    std::string name = child->name();
    if (!name.starts_with(partial)) {
      auto alias = std::ranges::find_if(
          child->aliases, [&](const auto& alias) { return alias.starts_with(partial); });
      if (alias == child->aliases.end()) continue;
      name = *alias;
    }
    candidates.push_back({name, child->shortHelp});
  }
  return candidates;
}

}  // namespace

Completion complete(Command& root, std::vector<std::string> words) {
  std::string partial = words.empty() ? "" : words.back();
  if (!words.empty()) words.pop_back();
  Target target = findTarget(root, words);
  Command& command = *target.command;
  const std::vector<std::string>& typed = target.words;

  bool afterDash = std::ranges::count(typed, "--") > 0;
  if (!afterDash && !typed.empty()) {
    if (auto* flag = flagAwaitingValue(command, typed.back())) return flagValue(flag);
  }
  if (!afterDash && partial.starts_with("-")) {
    if (size_t equals = partial.find('=');
        partial.starts_with("--") && equals != std::string::npos) {
      return flagValue(findFlag(command, std::string_view(partial).substr(2, equals - 2)));
    }
    return {flagCandidates(command, partial), kNoFileCompletion};
  }

  Completion completion;
  bool isHelp = command.parent() == &root && command.name() == "help";
  if (isHelp) {
    // `help` completes the path of the command to describe.
    completion.candidates = commandCandidates(*findTarget(root, typed).command, partial);
  } else if (!afterDash && !firstCommandWord(command, typed)) {
    completion.candidates = commandCandidates(command, partial);
  }
  if (completion.candidates.empty() && command.fileArgs) completion.directive = kFileCompletion;
  return completion;
}

}  // namespace tavori::cli
