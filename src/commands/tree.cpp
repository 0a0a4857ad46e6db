#include <algorithm>
#include <array>
#include <functional>
#include <string_view>

#include "commands/commands.h"
#include "commands/request.h"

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

// A leaf whose handler runs only once its call has passed what every request checks first.
cli::CommandSpec checkedFirst(cli::CommandSpec leaf) {
  leaf.handler = [handler = std::move(leaf.handler)](const cli::Call& call) -> Result<void> {
    TRY(checkBeforeRequest(call));
    return handler(call);
  };
  return leaf;
}

bool names(const cli::Command& command, std::string_view word) {
  return command.name() == word || std::ranges::count(command.aliases, word) > 0;
}

// Every command under the root is always there (the root's help and its errors list them), and
// the leaves of those that `wanted` keeps.
std::unique_ptr<cli::Command> grow(const std::function<bool(const cli::Command&)>& wanted) {
  auto root = std::make_unique<cli::Command>(rootCmd());
  std::vector<cli::Command*> added;
  for (const Branch& branch : branches()) added.push_back(&root->addCommand(branch.command()));
  for (size_t i = 0; i < added.size(); ++i) {
    if (!wanted(*added[i])) continue;
    for (Declare leaf : branches()[i].leaves) added[i]->addCommand(checkedFirst(leaf()));
  }
  return root;
}

}  // namespace

std::unique_ptr<cli::Command> buildTree() {
  return grow([](const cli::Command&) { return true; });
}

// The way to a leaf goes through a command under the root named by one of the words: the first
// word that is no flag, or, for help and completion, which walk from the root again, a later
// one. A command no word names is never reached, and its leaves are left out.
std::unique_ptr<cli::Command> buildTreeFor(const std::vector<std::string>& args) {
  return grow([&args](const cli::Command& command) {
    return std::ranges::any_of(args, [&command](const std::string& arg) {
      return !arg.starts_with("-") && names(command, arg);
    });
  });
}

}  // namespace tavori::commands
