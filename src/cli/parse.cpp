// Reading the command line: the walk to the target command and the target's flag grammar.

#include <algorithm>

#include "cli/internal.h"

namespace tavori::cli {
namespace {

// Whether the flag word `--name` or `-x` would take the next word as its value. Unknown flags
// are assumed to, as the walk cannot tell.
bool longTakesValue(Command& command, std::string_view name) {
  // A null result counts as taking a value: for an unknown `--foo` in `--foo bar list`, the walk
  // skips `bar` and goes on to `list`.
  auto* flag = findFlag(command, name);
  return !flag || flag->declared.type != FlagType::Bool;
}

bool shortTakesValue(Command& command, char letter) {
  auto* flag = findShorthand(command, letter);
  return !flag || flag->declared.type != FlagType::Bool;
}

// Parses by the declared type and stores the result. A value that does not parse returns before
// anything is stored, so the flag keeps its earlier value and its `changed` state.
Result<void> setValue(Command::FlagState& flag, const std::string& value) {
  auto invalid = [&](const std::string& why) {
    return fail("invalid argument " + quoteText(value) + " for " +
                quoteText(flagLabel(flag.declared)) + " flag: " + why);
  };
  switch (flag.declared.type) {
    case FlagType::Bool: {
      auto parsed = parseBool(value);
      if (!parsed) {
        return invalid("strconv.ParseBool: parsing " + quoteText(value) + ": invalid syntax");
      }
      flag.boolValue = *parsed;
      break;
    }
    case FlagType::String:
      flag.stringValue = value;
      break;
    case FlagType::StringList: {
      auto items = readCsvRecord(value);
      if (!items) return invalid(items.error().message);
      // The first occurrence replaces the default, later ones add to it.
      if (!flag.changed) flag.listValue.clear();
      flag.listValue.insert(flag.listValue.end(), items->begin(), items->end());
      break;
    }
  }
  // Set last, because the list case above reads it to tell a first occurrence from a later one:
  // with default [x], `a,b` and then `c` give [a,b,c].
  flag.changed = true;
  return {};
}

using Words = std::vector<std::string>;

// `--name`, `--name=value` or `--name value`; `next` points after the flag word.
Result<void> parseLong(Command& command, const std::string& word, const Words& words,
                       size_t& next) {
  std::string_view name = std::string_view(word).substr(2);
  // Refuses `---x` and `--=x`. A bare `--` does not get here from parseFlags, which handles it
  // first.
  if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + word);
  size_t equals = name.find('=');
  // Without an '=' the position is npos, and substr then takes the whole name.
  auto* flag = findFlag(command, name.substr(0, equals));
  if (!flag) return fail("unknown flag: --" + std::string(name.substr(0, equals)));
  // Tested before the bool case so that `--name=false` can switch a bool flag off; `--name=`
  // passes on an empty value.
  if (equals != std::string_view::npos)
    return setValue(*flag, std::string(name.substr(equals + 1)));
  // A bool never takes the next word: in `--name false` the word `false` stays a positional.
  if (flag->declared.type == FlagType::Bool) return setValue(*flag, "true");
  if (next == words.size()) return fail("flag needs an argument: " + word);
  // Advancing the caller's index consumes the value, so it is not read again as a flag or
  // positional, even when it starts with '-'.
  return setValue(*flag, words[next++]);
}

// A group of letters: bool letters in a row, the last may take a value as `-n=value`,
// `-nvalue` or `-n value`.
Result<void> parseShort(Command& command, const std::string& word, const Words& words,
                        size_t& next) {
  std::string_view letters = std::string_view(word).substr(1);
  // Each round handles one letter. With a bool `a` and a string `n`, `-an5` sets a to true, leaves
  // `n5`, then sets n to `5` and ends.
  while (!letters.empty()) {
    char letter = letters[0];
    auto* flag = findShorthand(command, letter);
    if (!flag) {
      return fail("unknown shorthand flag: " + quoteLetter(letter) + " in -" +
                  std::string(letters));
    }
    std::string value;
    // Needs at least one character after the '=': `-n=5` gives `5`, while `-n=` for a text flag
    // falls to the attached form below and gives `=`.
    if (letters.size() > 2 && letters[1] == '=') {
      value = letters.substr(2);
      letters = {};
    } else if (flag->declared.type == FlagType::Bool) {
      value = "true";
      letters.remove_prefix(1);
    } else if (letters.size() > 1) {
      value = letters.substr(1);
      letters = {};
    } else if (next < words.size()) {
      value = words[next++];
      letters = {};
    } else {
      return fail("flag needs an argument: " + quoteLetter(letter) + " in -" +
                  std::string(letters));
    }
    // Letters are set as they are read, so those before a failing one keep their new values.
    if (auto set = setValue(*flag, value); !set) return set;
  }
  return {};
}

}  // namespace

std::optional<bool> parseBool(std::string_view text) {
  for (std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (text == yes) return true;
  }
  for (std::string_view no : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (text == no) return false;
  }
  return std::nullopt;
}

// Flags and positionals may be mixed: with a string flag `n`, `a --n 5 b` leaves the positionals a
// and b. The first error ends the parse, and flags set before it stay set.
Result<std::vector<std::string>> parseFlags(Command& command, const Words& words) {
  resetFlags(command);
  Words positionals;
  for (size_t next = 0; next < words.size();) {
    const std::string& word = words[next++];
    // An empty word and a lone `-` are positionals.
    if (word.size() < 2 || word[0] != '-') {
      positionals.push_back(word);
      continue;
    }
    // Must come before parseLong, which would refuse the empty name. The `--` itself is dropped
    // and the words after it are kept unparsed.
    if (word == "--") {
      positionals.insert(positionals.end(), words.begin() + next, words.end());
      break;
    }
    TRY(word[1] == '-' ? parseLong(command, word, words, next)
                       : parseShort(command, word, words, next));
  }
  return positionals;
}

// Only looks ahead: it sets no flag and reports no error, which is left to parseFlags.
std::optional<size_t> firstCommandWord(Command& command, const Words& words) {
  for (size_t at = 0; at < words.size(); ++at) {
    std::string_view word = words[at];
    if (word == "--") return std::nullopt;
    // A word holding '=' brings its own value, and so does a longer short form such as `-nvalue`;
    // neither makes the walk skip the next word.
    bool withValue = word.find('=') == std::string_view::npos &&
                     ((word.starts_with("--") && longTakesValue(command, word.substr(2))) ||
                      (word.size() == 2 && word[0] == '-' && shortTakesValue(command, word[1])));
    if (withValue) {
      // When the flag is the last word this steps past the end, and the loop stops with no command
      // word found.
      ++at;  // the flag's value is no command name
    } else if (!word.empty() && word[0] != '-') {
      return at;
    }
  }
  return std::nullopt;
}

// Each round goes down one level and removes the word that chose it, so `--name x store list` can
// end at `list` with `--name x` left for that command to parse.
Target findTarget(Command& root, Words words) {
  Target target{&root, std::move(words), ""};
  for (;;) {
    ensureHelpFlag(*target.command);  // its flags tell which words are flag values
    auto at = firstCommandWord(*target.command, target.words);
    if (!at) return target;
    const std::string& word = target.words[*at];
    const auto& children = target.command->children();
    auto child = std::ranges::find_if(children, [&](const auto& candidate) {
      return candidate->name() == word || std::ranges::count(candidate->aliases, word) > 0;
    });
    // A word that names no child ends the walk but stays in `words`, where it can become a
    // positional of the command reached.
    if (child == children.end()) return target;
    target.command = child->get();
    // Copied before the erase below, since `word` refers to an element of `target.words` that the
    // erase removes.
    target.calledAs = word;
    target.words.erase(target.words.begin() + static_cast<std::ptrdiff_t>(*at));
  }
}

}  // namespace tavori::cli
