#include "commands/commands.h"

namespace tavori::commands {

// Groups hang under the root and leaves under their groups; help sorts them by name, so this
// order shows nowhere.
std::unique_ptr<cli::Command> buildTree() {
  auto root = std::make_unique<cli::Command>(rootCmd());

  cli::Command& action = root->addCommand(actionCmd());
  action.addCommand(actionExecuteCmd());

  cli::Command& actionStore = root->addCommand(actionStoreCmd());
  actionStore.addCommand(actionStoreAddCmd());
  actionStore.addCommand(actionStoreDeleteCmd());
  actionStore.addCommand(actionStoreDescribeCmd());
  actionStore.addCommand(actionStoreListCmd());

  root->addCommand(authCmd());

  cli::Command& event = root->addCommand(EventCmd());
  event.addCommand(eventGetCmd());
  event.addCommand(eventListCmd());

  cli::Command& integration = root->addCommand(integrationCmd());
  integration.addCommand(integrationDisable());
  integration.addCommand(integrationEnable());
  integration.addCommand(integrationList());

  cli::Command& policy = root->addCommand(policyCmd());
  policy.addCommand(policyCreate());
  policy.addCommand(policyDeleteCmd());
  policy.addCommand(policyDescribeCmd());
  policy.addCommand(policyListCmd());

  cli::Command& repo = root->addCommand(repoCmd());
  repo.addCommand(repoSyncCmd());

  cli::Command& secret = root->addCommand(secretCmd());
  secret.addCommand(secretCreate());
  secret.addCommand(secretDelete());
  secret.addCommand(secretDescribeCmd());
  secret.addCommand(secretListCmd());

  cli::Command& workflow = root->addCommand(workflowCmd());
  workflow.addCommand(deleteCmd());
  workflow.addCommand(describeCmd());
  workflow.addCommand(executeCmd());
  workflow.addCommand(launchCmd());
  workflow.addCommand(listCmd());
  workflow.addCommand(uploadCmd());
  workflow.addCommand(validateCmd());
  return root;
}

}  // namespace tavori::commands
