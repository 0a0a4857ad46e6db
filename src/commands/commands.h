#pragma once

// The command objects, one per command, attached to each other by registerCommands.

#include "cli/command.h"

namespace tavori::commands {

extern cli::Command rootCmd;
extern cli::Command actionCmd;
extern cli::Command actionStoreCmd;
extern cli::Command EventCmd;
extern cli::Command integrationCmd;
extern cli::Command policyCmd;
extern cli::Command repoCmd;
extern cli::Command secretCmd;
extern cli::Command workflowCmd;

// Attaches every group to the root and every leaf to its group, with their flags.
void registerCommands();

}  // namespace tavori::commands
