#include "commands/commands.h"

namespace tavori::commands {

// Groups hang under the root and leaves under their groups; help sorts them by name, so this
// order shows nowhere.
void registerCommands() {
  rootCmd.addCommand(actionCmd);
  // action leaves

  rootCmd.addCommand(actionStoreCmd);
  // action-store leaves

  // auth

  rootCmd.addCommand(EventCmd);
  // event leaves

  rootCmd.addCommand(integrationCmd);
  // integration leaves

  rootCmd.addCommand(policyCmd);
  // policy leaves

  rootCmd.addCommand(repoCmd);
  // repo leaves

  rootCmd.addFlag({.name = "version",
                   .shorthand = 'v',
                   .type = cli::FlagType::Bool,
                   .defaultValue = "false",
                   .usage = "Print version and exit"});

  rootCmd.addCommand(secretCmd);
  // secret leaves

  rootCmd.addCommand(workflowCmd);
  // workflow leaves
}

}  // namespace tavori::commands
