#include "commands/commands.h"

namespace tavori::commands {

void registerCommands() {
  rootCmd.addCommand(actionCmd);
  rootCmd.addCommand(actionStoreCmd);
  rootCmd.addCommand(EventCmd);
  rootCmd.addCommand(integrationCmd);
  rootCmd.addCommand(policyCmd);
  rootCmd.addCommand(repoCmd);
  rootCmd.addFlag({.name = "version",
                   .shorthand = 'v',
                   .type = cli::FlagType::Bool,
                   .defaultValue = "false",
                   .usage = "Print version and exit"});
  rootCmd.addCommand(secretCmd);
  rootCmd.addCommand(workflowCmd);
}

}  // namespace tavori::commands
