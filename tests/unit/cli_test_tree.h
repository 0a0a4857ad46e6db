#pragma once

// A small program's command tree whose handlers record their calls, and a runner that captures
// what the framework writes and the exit status it returns.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "captured_streams.h"
#include "cli/command.h"
#include "exit_on_error.h"

namespace tavori::cli::testtree {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Calls `write` with both streams held in memory; keeps the status it returns and the bytes.
template <typename Write>
Outcome capture(Write write) {
  rig::CapturedStreams captured;
  Outcome result;
  result.status = write(captured.streams());
  result.out = captured.out();
  result.err = captured.err();
  return result;
}

inline Outcome run(Command& root, const std::vector<std::string>& args) {
  return capture([&](Streams streams) { return execute(root, args, streams); });
}

inline std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) text += (text.empty() ? "" : "|") + item;
  return text;
}

// "prog" with a version flag; groups with and without aliases, one of them wider than the
// usual name column; "veg" with a leaf of each positional rule and a hidden one; "herb plant"
// with two required flags (one declared so, one marked later) and a bool. Every handler records
// "<command path> [<args joined by |>]" and the word that called it, prints `says` and returns
// `answer`.
class TestTree {
 public:
  std::vector<std::string> calls;
  std::vector<std::string> calledAs;
  std::string says;
  Result<void> answer;

  Command root{{
      .use = "prog",
      .shortHelp = "prog util",
      .longHelp = "\nProg is a small program to try a command framework with.\n"
                  "It picks, lists and checks fruit, vegetables and herbs.",
      .rule = PositionalRule::None,
      .handler = recorder(),
      .flagSpecs = {{.name = "version",
                     .shorthand = 'v',
                     .type = FlagType::Bool,
                     .defaultValue = "false",
                     .usage = "Print version and exit"}},
  }};
  Command& farm = group("farm", {}, "Farm tools");
  Command& fruit = group("fruit", {"fr"}, "Fruit operations");
  Command& fruitBasket = group("fruit-basket", {"fb"}, "Fruit basket operations");
  Command& herb = group("herb", {"hb"}, "Herbs domain");
  Command& veg = group("veg", {"vg"}, "Vegetables domain",
                       "Vegetables grow in rows of beds (possibly needing a gardener's care).");

  Command& vegPick = veg.addCommand({
      .use = "pick",
      .shortHelp = "pick a vegetable",
      .longHelp = "pick a vegetable without asking anything,\nevery choice is given in the form "
                  "of --var key=value...\n",
      .rule = PositionalRule::None,
      .handler = recorder(),
      .flagSpecs = {{.name = "var",
                     .shorthand = 'v',
                     .type = FlagType::StringList,
                     .defaultValue = "[]",
                     .usage = "choices for the picking, format: key=value"},
                    {.name = "crop-name", .shorthand = 'n', .usage = "the crop to be picked"}},
  });
  Command& vegList = veg.addCommand({
      .use = "list",
      .aliases = {"ls"},
      .shortHelp = "list vegetables",
      .handler = recorder(),
      .flagSpecs = {{.name = "output", .shorthand = 'o', .usage = "output format"}},
  });
  Command& vegCheck = veg.addCommand({
      .use = "check <file>",
      .aliases = {"chk"},
      .shortHelp = "check a vegetable file",
      .rule = PositionalRule::ExactlyOne,
      .handler = recorder(),
      .fileArgs = true,
      .flagSpecs = {{.name = "schema", .shorthand = 's', .usage = "schema file", .fileName = true}},
  });
  // Its name is wider than the name column: hidden, it must not widen it.
  Command& vegHidden = veg.addCommand({
      .use = "internal-chores-task",
      .shortHelp = "not for users",
      .handler = recorder(),
      .hidden = true,
  });

  Command& herbPlant = herb.addCommand({
      .use = "plant",
      .shortHelp = "plant a herb",
      .handler = recorder(),
      .flagSpecs = {{.name = "seed", .shorthand = 'x', .usage = "seed kind"},
                    {.name = "name", .shorthand = 'n', .usage = "herb name", .required = true},
                    {.name = "force", .type = FlagType::Bool, .usage = "replace"}},
  });

  TestTree() { herbPlant.markRequired("seed"); }
  TestTree(const TestTree&) = delete;
  TestTree& operator=(const TestTree&) = delete;

  // The command whose command path is `path`: "prog veg pick".
  Command& at(const std::string& path) {
    if (Command* found = find(root, path)) return *found;
    ADD_FAILURE() << "no command " << path;
    return root;
  }

 private:
  Handler recorder() {
    return [this](const Call& call) -> Result<void> {
      calls.push_back(call.command.commandPath() + " [" + joined(call.args) + "]");
      calledAs.push_back(call.calledAs);
      call.print(says);
      return answer;
    };
  }

  static Command* find(Command& command, const std::string& path) {
    if (command.commandPath() == path) return &command;
    for (const auto& child : command.children()) {
      if (Command* found = find(*child, path)) return found;
    }
    return nullptr;
  }

  Command& group(std::string use, std::vector<std::string> aliases, std::string shortHelp,
                 std::string longHelp = "") {
    return root.addCommand({.use = std::move(use),
                            .aliases = std::move(aliases),
                            .shortHelp = std::move(shortHelp),
                            .longHelp = std::move(longHelp),
                            .handler = recorder()});
  }
};

}  // namespace tavori::cli::testtree
