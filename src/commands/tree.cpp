#include "commands/commands.h"

namespace tavori::commands {

// Groups hang under the root and leaves under their groups; help sorts them by name, so this
// order shows nowhere.
void registerCommands() {
  rootCmd.addCommand(actionCmd);
  // action leaves
  actionCmd.addCommand(actionExecuteCmd);

  rootCmd.addCommand(actionStoreCmd);
  // action-store leaves
  actionStoreCmd.addCommand(actionStoreAddCmd);
  actionStoreCmd.addCommand(actionStoreDeleteCmd);
  actionStoreCmd.addCommand(actionStoreDescribeCmd);
  actionStoreCmd.addCommand(actionStoreListCmd);

  // auth
  rootCmd.addCommand(authCmd);

  rootCmd.addCommand(EventCmd);
  // event leaves
  EventCmd.addCommand(eventGetCmd);
  EventCmd.addCommand(eventListCmd);

  rootCmd.addCommand(integrationCmd);
  // integration leaves
  integrationCmd.addCommand(integrationDisable);
  integrationCmd.addCommand(integrationEnable);
  integrationCmd.addCommand(integrationList);

  rootCmd.addCommand(policyCmd);
  // policy leaves
  policyCmd.addCommand(policyCreate);
  policyCmd.addCommand(policyDeleteCmd);
  policyCmd.addCommand(policyDescribeCmd);
  policyCmd.addCommand(policyListCmd);

  rootCmd.addCommand(repoCmd);
  // repo leaves
  repoCmd.addCommand(repoSyncCmd);

  rootCmd.addFlag({.name = "version",
                   .shorthand = 'v',
                   .type = cli::FlagType::Bool,
                   .defaultValue = "false",
                   .usage = "Print version and exit"});

  rootCmd.addCommand(secretCmd);
  // secret leaves
  secretCmd.addCommand(secretCreate);
  secretCmd.addCommand(secretDelete);
  secretCmd.addCommand(secretDescribeCmd);
  secretCmd.addCommand(secretListCmd);

  rootCmd.addCommand(workflowCmd);
  // workflow leaves
  workflowCmd.addCommand(deleteCmd);
  workflowCmd.addCommand(describeCmd);
  workflowCmd.addCommand(executeCmd);
  workflowCmd.addCommand(launchCmd);
  workflowCmd.addCommand(listCmd);
  workflowCmd.addCommand(uploadCmd);
  workflowCmd.addCommand(validateCmd);
}

}  // namespace tavori::commands
