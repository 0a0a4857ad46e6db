// Completion candidates for a partly typed command line.

#include <algorithm>

#include "cli/internal.h"

namespace tavori::cli {
namespace {

constexpr int kFileCompletion = 0;

// The suggestions that start with `partial`, names with a line break or tab left out: the
// answer is one candidate per line, its description after a tab.
std::vector<Candidate> suggested(const Suggest& suggest, const Command& command,
                                 std::string_view partial) {
  std::vector<Candidate> candidates;
  for (Candidate& candidate : suggest(command)) {
    if (candidate.name.starts_with(partial) &&
        candidate.name.find_first_of("\t\r\n") == std::string::npos) {
      candidates.push_back(std::move(candidate));
    }
  }
  return candidates;
}

// Completing the value of `flag`: its suggestions, or file names when it is marked for them.
Completion flagValue(const Command& command, const Command::FlagState* flag,
                     std::string_view partial) {
  if (flag && flag->declared.suggest) {
    return {suggested(flag->declared.suggest, command, partial), kNoFileCompletion};
  }
  bool files = flag && flag->declared.fileName;
  return {{}, files ? kFileCompletion : kNoFileCompletion};
}

// Completing a positional argument with the command's suggestions, leaving out those already
// given; a command that takes exactly one gets none once it has it.
Completion argumentValue(Command& command, const std::vector<std::string>& typed,
                         std::string_view partial) {
  Result<std::vector<std::string>> given = parseFlags(command, typed);
  if (!given || (command.rule == PositionalRule::ExactlyOne && !given->empty())) return {};
  std::vector<Candidate> candidates = suggested(command.suggestArgs, command, partial);
  std::erase_if(candidates, [&](const Candidate& candidate) {
    return std::ranges::find(*given, candidate.name) != given->end();
  });
  return {std::move(candidates), kNoFileCompletion};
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
    if (auto* flag = flagAwaitingValue(command, typed.back())) {
      // The flags before it are parsed, so that its suggestions can read them.
      (void)parseFlags(command, {typed.begin(), typed.end() - 1});
      return flagValue(command, flag, partial);
    }
  }
  if (!afterDash && partial.starts_with("-")) {
    if (size_t equals = partial.find('=');
        partial.starts_with("--") && equals != std::string::npos) {
      (void)parseFlags(command, typed);
      std::string_view name = std::string_view(partial).substr(2, equals - 2);
      Completion value = flagValue(command, findFlag(command, name), partial.substr(equals + 1));
      for (Candidate& candidate : value.candidates) {
        candidate.name.insert(0, partial.substr(0, equals + 1));
      }
      return value;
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
  if (completion.candidates.empty() && command.suggestArgs) {
    return argumentValue(command, typed, partial);
  }
  if (completion.candidates.empty() && command.fileArgs) completion.directive = kFileCompletion;
  return completion;
}

}  // namespace tavori::cli
