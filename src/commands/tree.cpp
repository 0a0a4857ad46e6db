#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "commands/commands.h"

namespace tavori::commands {

namespace {

using Declare = cli::CommandSpec (*)();

// A command under the root and the leaves under it; help sorts them by name, so this order
// shows nowhere.
struct Branch {
  Declare command;
  std::vector<Declare> leaves;
};

const std::array<Branch, 9>& branches() {
  static const std::array<Branch, 9> all = {{
      {actionCmd, {actionExecuteCmd}},
      {actionStoreCmd,
       {actionStoreAddCmd, actionStoreDeleteCmd, actionStoreDescribeCmd, actionStoreListCmd}},
      {authCmd, {}},
      {EventCmd, {eventGetCmd, eventListCmd}},
      {integrationCmd, {integrationDisable, integrationEnable, integrationList}},
      {policyCmd, {policyCreate, policyDeleteCmd, policyDescribeCmd, policyListCmd}},
      {repoCmd, {repoSyncCmd}},
      {secretCmd, {secretCreate, secretDelete, secretDescribeCmd, secretListCmd}},
      {workflowCmd,
       {deleteCmd, describeCmd, executeCmd, launchCmd, listCmd, uploadCmd, validateCmd}},
  }};
  return all;
}

bool names(const cli::Command& command, std::string_view word) {
  return command.name() == word || std::ranges::count(command.aliases, word) > 0;
}

// What the command line names under the root: nothing (the root's own --help or --version), a
// word, or what cannot be told without parsing (after "--", or once the root takes a flag with a
// value: until then, the first word that is no flag names the command).
struct Named {
  bool nothing = false;
  std::optional<std::string_view> word;
};

Named namedUnderRoot(const cli::Command& root, const std::vector<std::string>& args) {
  bool flagsTakeNoValue = std::ranges::all_of(
      root.flagSpecs, [](const cli::FlagSpec& flag) { return flag.type == cli::FlagType::Bool; });
  if (!flagsTakeNoValue) return {};
  for (const std::string& arg : args) {
    if (arg == "--") return {};
    if (!arg.starts_with("-")) return {.word = arg};
  }
  return {.nothing = true};
}

// Every command under the root is always there (the root's help and its errors list them).
// Their leaves: none when the command line names nothing, those of the one it names, or all of
// them otherwise (help and completion may look at any command).
std::unique_ptr<cli::Command> grow(std::unique_ptr<cli::Command> root, const Named& named) {
  std::vector<cli::Command*> added;
  for (const Branch& branch : branches()) added.push_back(&root->addCommand(branch.command()));
  if (named.nothing) return root;
  bool namesOne = named.word && std::ranges::any_of(added, [&](cli::Command* command) {
                    return names(*command, *named.word);
                  });
  for (size_t i = 0; i < added.size(); ++i) {
    if (namesOne && !names(*added[i], *named.word)) continue;
    for (Declare leaf : branches()[i].leaves) added[i]->addCommand(leaf());
  }
  return root;
}

}  // namespace

std::unique_ptr<cli::Command> buildTree() {
  return grow(std::make_unique<cli::Command>(rootCmd()), {});
}

std::unique_ptr<cli::Command> buildTreeFor(const std::vector<std::string>& args) {
  auto root = std::make_unique<cli::Command>(rootCmd());
  Named named = namedUnderRoot(*root, args);
  return grow(std::move(root), named);
}

}  // namespace tavori::commands
